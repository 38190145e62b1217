"""Horizontal bar charts as SVG, drawn from figures with their range, for the README."""

from xml.sax.saxutils import escape


def bar_chart(title, bars, unit, own=lambda label: "this host" in label):
    """bars: (label, value, low, high); each bar is drawn to value, with a line from low to high.
    The project's own bars (own(label)) are drawn in blue, the peers' in grey."""
    label_width = 430
    plot_width = 420
    row = 22
    top = 40
    height = top + row * len(bars) + 30
    most = max((high for _, _, _, high in bars), default=1) or 1
    scale = plot_width / most
    parts = [
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{label_width + plot_width + 90}" '
        f'height="{height}" font-family="sans-serif" font-size="12">',
        f'<rect width="100%" height="100%" fill="white"/>',
        f'<text x="10" y="20" font-size="13" font-weight="bold">{escape(title)}</text>',
    ]
    for index, (label, value, low, high) in enumerate(bars):
        y = top + index * row
        colour = "#2b6cb0" if own(label) else "#a0aec0"
        parts += [
            f'<text x="{label_width - 8}" y="{y + 14}" text-anchor="end">{escape(label)}</text>',
            f'<rect x="{label_width}" y="{y + 3}" width="{value * scale:.1f}" height="14" '
            f'fill="{colour}"/>',
            f'<line x1="{label_width + low * scale:.1f}" y1="{y + 10}" '
            f'x2="{label_width + high * scale:.1f}" y2="{y + 10}" stroke="black"/>',
            f'<text x="{label_width + high * scale + 6:.1f}" y="{y + 14}">{value:.3g} {unit}</text>',
        ]
    parts.append("</svg>\n")
    return "\n".join(parts)
