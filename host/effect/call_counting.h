// SPDX-License-Identifier: MIT
// Whether new effect sessions count the host calls of their module, on its own so that every test
// program can switch it on whatever host libraries it links.
#pragma once

namespace orv::host {

/// Read by each session as it is made (Instrumentation::counting). Off, so a user's render pays
/// nothing for the counters; test programs turn it on before their first session.
inline bool countHostCallsByDefault = false;

}  // namespace orv::host
