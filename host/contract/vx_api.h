#pragma once

// Everything the host exports is seen by plug-ins that build with hidden visibility.
#define VX_API __attribute__((visibility("default")))
