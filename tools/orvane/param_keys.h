// SPDX-License-Identifier: MIT
// --key "NAME=T:V[,T:V]...": a parameter keyed over time, the host interpolating between keys.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "cli.h"
#include "effect_host.h"

namespace orv::cli {

/// "T:V,T:V,...": the keys' times in seconds with their values as text. A value may hold commas
/// (a colour, a point): a new key starts only where a number and ':' begin the text after a comma.
/// Throws UsageError.
std::vector<std::pair<double, std::string>> ParseKeyList(const std::string& text, const std::string& name);

/// Keys each "--key NAME=T:V[,T:V]..." parameter of an opened session; values are read as --set
/// reads them. A parameter given with --set too, or two keys at one time, are refused.
void ApplyKeyArgs(host::EffectSession& session, const Args& keys, const Args& sets);

}  // namespace orv::cli
