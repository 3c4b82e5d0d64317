#include "cli/app.h"

namespace talvern::cli {

std::string HelpText() {
    return R"(talvern-cli: standardized effect sizes of two-group comparisons

Usage:
  talvern-cli --m1 M --sd1 S --n1 N --m2 M --sd2 S --n2 N [--extras] [--format text|csv|jsonl]
  talvern-cli [options] [FILE]        a table from FILE, or from standard input
                                      when FILE is "-" or absent

Group 1 is the control group, group 2 the experimental group; the mean
difference and every standardized statistic are experimental minus control.

ONE COMPARISON
  --m1, --sd1, --n1    mean, standard deviation and size of the control group
  --m2, --sd2, --n2    the same for the experimental group
  An entry left out is empty, as in the window, and counts as 0. The outcome
  decides what is shown:
    both means empty (or not positive), both SDs and sizes given: the pooled SD;
    both means and SD1 given, the rest incomplete: mean difference and Glass's delta;
    otherwise every entry must be positive and each group needs at least 3 subjects.
  The statistics are printed in the window's forms: pooled SD "#.00", mean
  difference "+#.00", Glass's delta, Cohen's d, r (BESD), unbiased d and its SD
  "+#.000", CLES "#.000"; "." is the decimal point whatever the locale.
  A refusal prints its message and exits with status 1.

A TABLE
  CSV or TSV with a header row. Columns m1, sd1, n1, m2, sd2, n2 (names match
  without regard to case); an optional column id (without one, a first column
  with an empty name, as R's write.csv writes row names, is the id); every
  other column is passed through to the output, after the computed columns
  (renamed input_NAME if its name is one of the output's). Fields may be
  quoted ("a, b"; "" for a quote); a quote that is never closed stops the
  table with the line where it opened. Lines end with LF, CRLF or a bare CR;
  lines that are empty or hold only spaces and tabs are skipped; an empty
  field counts as 0, as an empty entry does. The text is UTF-8 (a byte-order
  mark is dropped) or UTF-16 with its byte-order mark, as spreadsheets save
  "Unicode text"; UTF-32 and UTF-16 without the mark are refused by name.
  The input is streamed: memory stays flat for any number of rows.

  --map KEY=NAME[,KEY=NAME...]
                  read KEY (id, m1, sd1, n1, m2, sd2, n2) from column NAME, e.g.
                  --map m1=mean_ctrl,sd1=sd_ctrl,n1=n_ctrl,id=study
                  (repeatable)
  -d, --delimiter auto|comma|tab|semicolon
                  the field separator (default auto: whichever of comma, tab
                  and semicolon the header line holds most, outside quotes; on
                  a tie the first in that order)
  --decimal-comma
                  read numbers written with a decimal comma, "12,5" as 12.5,
                  as European spreadsheets save them (usually with
                  semicolons); in the six entry columns only. A point is then
                  refused, as it could be a thousands separator ("1.234").
                  Without it, a refusal of "12,5" suggests it.

OUTPUT
  -f, --format csv|jsonl|text
                  csv (the default for a table), jsonl (JSON Lines: one object
                  per row), or text (the default for one comparison)
  -o, --output FILE
                  write to FILE instead of standard output
  --threads N     compute the rows on N threads (default: one per core); the
                  output is the same, byte for byte, for any N
  -q, --quiet     no progress line: without it, a table that takes more than
                  a second shows one on standard error, when that is a
                  terminal and the output is not: rows written, rows per
                  second and, for a file, the share read and the time left

  One row per input row, in input order, with the columns
    id          the input's id (empty, or null in JSON, without an id column)
    kind        PooledSDOnly, MeanDiffOnly, Rejected or Complete
    message     why a Rejected row was refused (empty otherwise)
    pooled_sd, mean_diff, glass_delta, cohen_d, r_besd, unbiased_d,
    unbiased_d_sd, cles
                the eight statistics at full precision (the shortest text that
                reads back as the same double); empty (null) where the kind
                does not fill them: PooledSDOnly fills pooled_sd; MeanDiffOnly
                mean_diff and glass_delta; Complete all eight
    line        the input line on which the row starts
  then the extras, if asked for, then the passed-through columns.

EXTRAS (-x, --extras), for Complete rows
    unbiased_d_var, unbiased_d_se
                the large-sample variance (N1 + N2) / (N1 N2) + du^2 / (2 (N1 + N2))
                of the unbiased d, and its square root
    bias_correction_table
                the factor in unbiased_d: the published four-decimal value for
                df = N1 + N2 - 2 up to 50, 1 - 3 / (4 df - 1) above
    bias_correction_exact
                Gamma(df/2) / (sqrt(df/2) Gamma((df-1)/2))
    cohen_u3    Phi(d): the share of the experimental group above the control mean
    overlap     2 Phi(-|d| / 2): the overlapping share of two normal curves d apart
    yi, vi      the unbiased d and its variance, under the names meta-analysis
                packages read directly
    cohen_d_ci_lower, cohen_d_ci_upper, unbiased_d_ci_lower, unbiased_d_ci_upper
                the confidence interval of each; ci_level and ci_method say how
                it was made
  --ci noncentral-t|normal|none
                  noncentral-t (the default): the interval of the noncentrality
                  of t = d sqrt(N1 N2 / (N1 + N2)) with df = N1 + N2 - 2, divided
                  by sqrt(N1 N2 / (N1 + N2)); the unbiased d's interval is that
                  one times the bias-correction factor. A row where |t| > 1000
                  or df > 1e12 gets the normal approximation, and its ci_method
                  says so. normal: estimate -/+ z times its standard error.
                  none: no interval columns.
  --level P       the confidence level, 0.95 or 95 (default 95%)
  --correction table|exact
                  the factor behind yi, vi, unbiased_d_var, unbiased_d_se and
                  the unbiased d's interval (default table, as in unbiased_d;
                  exact matches meta-analysis packages). The eight statistics
                  always use the table.

REFUSALS
  A refused row keeps its place, with kind Rejected and its message; no
  number is ever printed for it. The window's refusals come word for word,
  e.g. "Mean of Control Group Must > 0.". Input no window could receive is
  refused with its line and column, e.g.
    Line 7, column 3 (n1): Number of Subjects in Control Group Must Be a Number.
  for a field that is not a number (an optional minus, digits with at most one
  point, an optional exponent: "+5", "1/2", "NA" are not), a mean or SD beyond
  the range of a double, a size beyond the range of a signed 64-bit integer
  (sizes are read as numbers and truncated toward zero: "20.9" is 20), and a
  row with fewer or more fields than the header.

EXIT STATUS
  0  every row computed (PooledSDOnly, MeanDiffOnly or Complete)
  1  at least one row refused (a count goes to standard error)
  2  bad options, an input that cannot be opened (named, with the system's
     reason) or read (an unclosed quote, a refused encoding), a header
     without the needed columns, or output that could not be written

  -h, --help      this text
  --version       the version

EXAMPLES
  talvern-cli --m1 100 --sd1 15 --n1 20 --m2 110 --sd2 15 --n2 20
  talvern-cli --extras --level 90 studies.csv > effects.csv
  talvern-cli --map m1=mc,sd1=sc,n1=nc,m2=me,sd2=se,n2=ne -f jsonl - < studies.tsv
)";
}

} // namespace talvern::cli
