#pragma once

#include "host/standin/standin.h"

namespace vx_standin {

// Counts one call of that kind and throws std::bad_alloc when throw_from_call_after chose it.
// The host operations the switch covers make it first, before they touch anything.
void enter_host_call(Host_Call call);

} // namespace vx_standin
