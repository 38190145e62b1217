"""Horizontal bar charts as SVG, drawn from figures with their range, for the README."""

from xml.sax.saxutils import escape

LABEL_WIDTH = 430
PLOT_WIDTH = 420
ROW = 22


def bar_panels(title, panels, unit, own=lambda label: "this host" in label):
    """panels: (heading, bars), each bar (label, value, low, high), drawn to value with a line
    from low to high; each panel has a scale of its own. The project's own bars (own(label))
    are blue, the peers' grey."""
    parts = [f'<text x="10" y="20" font-size="13" font-weight="bold">{escape(title)}</text>']
    y = 34
    for heading, bars in panels:
        if heading:
            parts.append(f'<text x="10" y="{y + 14}" font-weight="bold">{escape(heading)}</text>')
            y += ROW
        most = max((high for _, _, _, high in bars), default=1) or 1
        scale = PLOT_WIDTH / most
        for label, value, low, high in bars:
            colour = "#2b6cb0" if own(label) else "#a0aec0"
            parts += [
                f'<text x="{LABEL_WIDTH - 8}" y="{y + 14}" text-anchor="end">{escape(label)}'
                "</text>",
                f'<rect x="{LABEL_WIDTH}" y="{y + 3}" width="{value * scale:.1f}" height="14" '
                f'fill="{colour}"/>',
                f'<line x1="{LABEL_WIDTH + low * scale:.1f}" y1="{y + 10}" '
                f'x2="{LABEL_WIDTH + high * scale:.1f}" y2="{y + 10}" stroke="black"/>',
                f'<text x="{LABEL_WIDTH + high * scale + 6:.1f}" y="{y + 14}">{value:.3g} {unit}'
                "</text>",
            ]
            y += ROW
        y += 8
    head = (f'<svg xmlns="http://www.w3.org/2000/svg" width="{LABEL_WIDTH + PLOT_WIDTH + 90}" '
            f'height="{y + 10}" font-family="sans-serif" font-size="12">\n'
            '<rect width="100%" height="100%" fill="white"/>')
    return "\n".join([head] + parts + ["</svg>\n"])


def bar_chart(title, bars, unit, own=lambda label: "this host" in label):
    """One panel of bars."""
    return bar_panels(title, [("", bars)], unit, own)
