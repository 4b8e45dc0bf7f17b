// SPDX-License-Identifier: MIT
// String tables as modules hand them over: an effect's table through the effect host's newBall
// and an assistant's through STR_NewBall, then lookups and disposal. Input: the first byte picks
// the table's shape (bit 0: no end marker, the table runs on past either host's limit; bit 1:
// empty texts become null entries), the next four bytes hold lookup indices, the rest is the
// texts, one a line.
#include <cstring>
#include <string>

#include "assistant_host.h"
#include "effect_host.h"
#include "fuzz_support.h"

namespace {

const char* const kTableEnd = reinterpret_cast<const char*>(0xFFFFFFFFu);
constexpr size_t kPastEveryLimit = 4097;

orv::host::EffectSession& Session() {
  static orv::host::EffectSession session(orv::host::LoadedEffect::Load(ORVANE_PLUGIN_DIR "/Bulge.so"));
  return session;
}

}  // namespace

void orv::fuzz::FuzzOne(const uint8_t* data, size_t size) {
  if (size < 5) return;
  const uint8_t shape = data[0];
  const int8_t lookups[4] = {int8_t(data[1]), int8_t(data[2]), int8_t(data[3]), int8_t(data[4])};
  std::vector<std::string> texts;
  std::string text(reinterpret_cast<const char*>(data + 5), size - 5);
  for (size_t at = 0; at <= text.size();) {
    const size_t nl = std::min(text.find('\n', at), text.size());
    texts.push_back(text.substr(at, nl - at));
    at = nl + 1;
  }
  std::vector<const char*> table;
  for (const std::string& t : texts) table.push_back((shape & 2) && t.empty() ? nullptr : t.c_str());
  if (shape & 1) {
    while (table.size() < kPastEveryLimit) table.push_back(texts.back().c_str());
  } else {
    table.push_back(kTableEnd);
  }

  orv::host::EffectSession& s = Session();
  if (StringBall* ball = s.NewBall(table.data(), 1000, "fuzz")) {
    for (int8_t i : lookups) (void)std::strlen(s.BallString(ball, i));
    s.DisposeBall(ball);
  }
  s.instrumentation().faults.clear();
  s.instrumentation().log.clear();
  if (s.LiveBalls() != 0) Fault("effect host: a ball left alive");

  orv::gp::StringBall* ball = nullptr;
  if (orv::gp::STR_NewBall(table.data(), 1000, "fuzz", 1, &ball) == 0) {
    for (int8_t i : lookups) (void)std::strlen(orv::gp::STR_BallStringLookup(ball, i));
    if (orv::gp::STR_DisposeBall(ball) != 0) Fault("assistant host: cannot dispose a ball it made");
  }
  orv::host::assist::ResetHost();  // the host's call log and problems grow with every call
}
