#pragma once

// Bash completion for talvern-cli, written from the option table, so that it
// offers exactly the options the program reads.

#include <string>

namespace talvern::cli {

// The completion script: the options (those of one comparison, --m1 ...
// --n2, among them), the words of an option that takes one of a few
// ("--format " offers csv, jsonl and text), file names after --output and
// for the input table, and nothing after an option that takes a number or a
// list.
[[nodiscard]] std::string BashCompletion();

} // namespace talvern::cli
