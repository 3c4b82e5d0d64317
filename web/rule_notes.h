#pragma once

// What the page says beside a partial outcome: which statistics the rules
// left out, and why, in the page's words.

#include "number_text/entries.h"
#include "stats/effect_sizes.h"

#include <string>

namespace talvern::web {

// Empty for a complete or refused outcome.
//
//   PartialNote({"-5", "2", "20", "-3", "2", "20"}, PooledSDOnly, Window)
//       == "The window's rules give the pooled SD alone: ..."
[[nodiscard]] std::string PartialNote(const number_text::EntryTexts &texts, stats::CalcKind kind,
                                      number_text::Rules rules);

} // namespace talvern::web
