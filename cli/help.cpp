#include "cli/command.h"
#include "cli/options.h"
#include "number_text/number_text.h"
#include "stats/effect_sizes.h"
#include "stats/measures.h"
#include "table_text/columns.h"

#include <string>
#include <string_view>

namespace talvern::cli {
namespace {

// The measures --measure takes, from the library's table: name, what yi
// holds, and its reference.
std::string MeasureHelp() {
    std::string text;
    for (const stats::MeasureInfo &info : stats::MeasureTable()) {
        std::string line = "    " + std::string(info.Name);
        line.resize(11, ' ');
        text += line + std::string(info.Holds) + "\n" + std::string(11, ' ') + std::string(info.Reference) + "\n";
    }
    return text;
}

constexpr std::string_view kUsageAndRules = R"(talvern-cli: standardized effect sizes of two-group comparisons

Usage:
  talvern-cli --m1 M --sd1 S --n1 N --m2 M --sd2 S --n2 N [--extras] [--format text|csv|jsonl]
  talvern-cli --m1 M --sd1 S --n1 N --m2 M --sd2 S --n2 N --report apa
  talvern-cli [options] [FILE]        a table from FILE, or from standard input
                                      when FILE is "-" or absent

Group 1 is the control group, group 2 the experimental group.

DIRECTION
  Signed, experimental minus control (positive: the experimental mean is the
  higher): mean_diff, glass_delta, cohen_d, unbiased_d, yi and the intervals.
  Never negative: pooled_sd, unbiased_d_sd, r_besd (the size of the
  difference, whichever group is higher: sqrt(d^2 / (d^2 + 4))), and cles
  (the probability that a value from the group with the HIGHER mean exceeds
  one from the other: it is 0.5 or more, and says nothing of direction).
  cohen_u3 is Phi(d): below 0.5 when the experimental mean is the lower.
  metafor's escalc takes group 1 minus group 2 and usually makes group 1 the
  treatment: a header with its names (m1i, sd1i, n1i, m2i, sd2i, n2i) is
  refused until --map says which group is the control (see FROM R).

RULES
  By default, the rules for research data:
    a cell is missing when it is empty or NA (R's missing value);
    means may be any number (change scores, z-scores and logs are negative);
    SDs must be > 0; sizes must be whole numbers ("20", "2e1"), at least 2;
    all six entries given: Complete, every statistic;
    both means missing, both SDs and sizes given: PooledSDOnly, the pooled SD;
    both means and SD1 given, SD2 or a size missing: MeanDiffOnly, the mean
      difference and Glass's delta;
    anything else is Rejected, at the first entry at fault in the order
    m1, sd1, n1, m2, sd2, n2.
)";

constexpr std::string_view kOneComparisonAndTable = R"(
ONE COMPARISON
  --m1, --sd1, --n1    mean, standard deviation and size of the control group
  --m2, --sd2, --n2    the same for the experimental group
  An entry left out is missing (under --window-rules, empty, as in the window).
  The statistics are printed in the window's forms, with a sign only on those
  that have a direction: pooled SD "#.00", mean difference "+#.00", Glass's
  delta, Cohen's d and unbiased d "+#.000", r (BESD), the SD of the unbiased d
  and CLES "#.000"; then a line Direction says which way the differences run
  (experimental minus control, and which mean is the higher). --window-rules
  prints the window's text exactly: r (BESD) and the SD of the unbiased d
  signed "+#.000", as the window shows them, and no Direction line. "." is the
  decimal point whatever the locale, and exact ties round to even, as the
  window, C's printf and R's sprintf do.
  A refusal prints its message on standard error, after "talvern-cli: ", and
  exits with status 1; an entry that is not a number is quoted:
    talvern-cli: --sd1 "1/2": {sd1 not a number}

A TABLE
  CSV or TSV with a header row. Columns m1, sd1, n1, m2, sd2, n2, or those of
  another source (see SOURCES); names match without regard to case, except
  the one-letter names t, F, p and d, which match exactly: a column D or T
  (a duration, a time) is passed through, not read as a d or a t (give
  --map d=D to read it as one). An optional column id; without one, the row
  names R writes are the id: a first column with an empty name (write.csv),
  or a first field of each row that the header lacks (write.table, whose
  header is one field shorter than its rows, for any delimiter). Every other
  column is passed through
  to the output, after the computed columns (renamed input_NAME if its name is
  one of the output's, then input_NAME_2, input_NAME_3, ...). Fields may be quoted ("a, b"; "" for a quote); a quote
  that is never closed stops the table with the line where it opened. Lines
  end with LF, CRLF or a bare CR; lines that are empty or hold only spaces and
  tabs are skipped. The text is UTF-8 (a byte-order mark is dropped) or UTF-16
  with its byte-order mark, as spreadsheets save "Unicode text"; UTF-32 and
  UTF-16 without the mark are refused by name.
  The input is streamed: memory stays flat for any number of rows.

)";

constexpr std::string_view kSourcesAndColumns = R"(
SOURCES: ONE ROW, ONE SOURCE
  Besides means and SDs, a row may give what a paper reports instead. Columns
  (group 1, the control; the same with 2 for the experimental group):
    m1, sd1, n1            mean, standard deviation, size
    se1                    standard error of the mean
    ci1_lower, ci1_upper   a confidence interval of the mean, at the level in
                           column ci_level (0.95 or 95) or --mean-ci-level
    median1, q1_1, q3_1    median, first and third quartiles
    min1, max1             minimum and maximum
  and for the study as a whole, each with n1 and n2:
    t          independent-samples t; its sign is the direction
    F          F(1, df) of a two-group one-way ANOVA, with direction
    p          two-sided p of an independent-samples t test, with direction
    direction  1 when the experimental mean is the higher, -1 when lower;
               an F or p without it is refused, never guessed
    d          a reported Cohen's d; its sign is the direction
  A header needs the columns of one complete source at least.
  Each row uses the first complete source it has, in this order: for each
  group on its own,
    mean_sd           the mean and SD as given
    mean_se           SD = SE sqrt(n) (Cochrane Handbook 6.5.2.2)
    mean_ci           mean = midpoint, SD = sqrt(n) (upper - lower) / (2 t),
                      t the quantile of Student's t with n - 1 df (Cochrane
                      Handbook 6.5.2.2)
    median_iqr_range  median, quartiles, minimum and maximum: mean by Luo et
                      al. (2018), SD by Shi et al. (2020)
    median_iqr        median and quartiles: mean by Luo et al. (2018), SD by
                      Wan et al. (2014)
    median_range      median, minimum and maximum: the same papers
  and, when the two groups have none, for the study
    t, F, p, d        d = t sqrt(1/n1 + 1/n2) (Borenstein et al. 2009); t from
                      F is direction sqrt(F), from p direction times the
                      1 - p/2 quantile of t with n1 + n2 - 2 df
  The source column names the source used; when the groups used different
  ones, both, control first: "mean_sd+mean_se". A row from its groups gets
  the eight statistics and the extras; a row from t, F, p or d gets the d
  family (cohen_d, r_besd, unbiased_d, unbiased_d_sd, and the extras), with
  pooled_sd, mean_diff, glass_delta and cles empty: its kind is Complete,
  since it has every statistic its source allows. The median methods assume
  roughly normal data and give estimates.
  Cells of other complete sources that disagree with the one used beyond the
  rounding of what was written (half a unit in the last digit of each
  number), e.g. an SD and an SE, or a t and the means, leave the row as it is
  and add a note to its message, e.g. Computed from mean_sd; t disagrees
  beyond rounding (d 0.8159 against 0.5); such rows are counted on standard
  error (see SUMMARY) and fail --strict. Estimates from medians are not
  compared.
  A row with no complete source is refused, naming what each source it
  began lacks: "No Complete Source: F needs direction."; a row with means
  and SDs alone gets the partial outcomes and messages as before. A source
  whose cells are out of order or range is refused with its line, column
  and message; the row does not fall back to another source. A cell of any
  of these columns that is neither missing (empty, NA) nor a number refuses
  its row, used or not. With
  --window-rules only m1 ... n2 are read, as the window reads them.

DESIGNS: PAIRED MEASURES, A POINT-BISERIAL r, TWO-BY-TWO TABLES, PRETEST-POSTTEST-CONTROL
  A row may instead give another design, by these columns (--map takes
  them); the source column names the input used:
    paired_summaries    m1, sd1, m2, sd2 of the two measurements (first,
                        second), n pairs and, if known, their correlation r
    paired_differences  mean_diff and sd_diff (second minus first), n; r if
                        known
    t_paired            a paired t (its sign is the direction), n; r if known
    r_pb                a point-biserial r (experimental = 1) with n1 and n2
    r_pb_n              r_pb with the total n: equal groups assumed, and said
    events              events1 of n1 (control), events2 of n2 (experimental)
    counts              a two-by-two table's four counts: cpos and cneg
                        (control), tpos and tneg (experimental); n1 and n2
                        are their sums, said in the message
    odds_ratio          a reported odds ratio, experimental against control,
                        with or_ci_lower and or_ci_upper at ci_level (or
                        --mean-ci-level)
    pretest_posttest    two groups each measured before and after:
                        m1_pre, sd1_pre, m1_post, sd1_post, n1 (control),
                        m2_pre, sd2_pre, m2_post, sd2_post, n2 (experimental)
                        and the pretest-posttest correlation r
  A row's design is the one whose cells it has (cells of two designs refuse
  it); a row with none is two groups, read as in SOURCES. Nothing is
  guessed: what a missing r or SD leaves out, a zero cell (0.5 added to
  every cell, escalc's default) and equal groups assumed are said in the
  message. A table with any of these columns (or any table, with --measure)
  gets these columns after the extras (its yi and vi replace the extras'):
    design      groups, paired, point_biserial, two_by_two or
                pretest_posttest
    measure     what yi and vi hold (below); empty where the row has none
    yi, vi      the estimate and its sampling variance as metafor's escalc
                gives them for that measure
    yi_ci_lower, yi_ci_upper
                yi -/+ z sqrt(vi), as metafor's summary of escalc
    mean_diff_ci_lower, mean_diff_ci_upper
                Student's t interval (two groups), or the paired t's
    mean_diff_welch_ci_lower, mean_diff_welch_ci_upper
                Welch's (1947), df by Welch-Satterthwaite
    glass_delta_ci_lower, glass_delta_ci_upper
                normal, with the variance of escalc's SMD1 (Hedges 1981)
    d_ci_lower, d_ci_upper
                Cohen's d (two groups, a t, F, p or d, an r_pb): the
                noncentral t, as --ci noncentral-t
    r_besd_ci_lower, r_besd_ci_upper, cles_ci_lower, cles_ci_upper
                r (BESD) and the CLES at d's bounds; where d's interval
                spans 0, their lower bounds are 0 and 0.5 (Rosenthal & Rubin
                1982; McGraw & Wong 1992)
    d_z, d_rm, d_av, each with _ci_lower and _ci_upper
                paired: the mean difference over the SD of the differences;
                d_z sqrt(2 (1 - r)) (Morris & DeShon 2002); over the mean of
                the two SDs (Cumming 2012); intervals from the paired t's
                noncentral distribution on n - 1 df (Algina & Keselman 2003)
    g_z, g_rm, g_av, each with _ci_lower and _ci_upper
                their bias-corrected forms (the exact factor on n - 1 df)
    report      with --report apa, last: the row's line for a paper, e.g.
                d = 0.67, 95% CI [0.02, 1.30] (d_z for a paired row, the
                odds ratio for a two-by-two table)
  Of the eight statistics, a paired row fills mean_diff (second minus first)
  and an r_pb row cohen_d; a pretest_posttest row pooled_sd (the pooled
  pretest SD), mean_diff (the experimental change minus the control's),
  cohen_d (that over the pooled pretest SD), unbiased_d (Morris's 2008 d_ppc2,
  times 1 - 3 / (4 (n1 + n2 - 2) - 1)) and unbiased_d_sd (its standard error
  by Morris's variance), and its yi and vi are the difference of the two
  groups' SMCR (experimental minus control; vi their sum), as metafor's
  documentation forms it from Morris (2008); --report apa gives d_ppc2. Measures, by metafor's names (--measure NAME):
)";

constexpr std::string_view kMeasureChoice =
    R"(  By default (SMD) each row takes its design's first measure on the d scale
  in the order SMD, SMDH, SMD1, SMCR, SMCC, OR2DL, OR2DN, so that a table
  of mixed designs stays on one scale: two groups and r_pb SMD, paired rows
  SMCR (with r and both SDs) or SMCC, two-by-two tables OR2DL,
  pretest_posttest rows their SMCR difference; a paired row with neither
  (or a pretest_posttest row of 2 and 2) keeps its statistics with yi and
  vi empty, and says so. A
  measure asked for that a row's design cannot give refuses the row:
    Line 2: The groups Design Gives No OR (it gives SMD, SMDH, SMD1).
  SMDH and SMD1 need both groups' means and SDs as given (source mean_sd).
  Formulas and references: docs/designs.md.

OUTPUT
)";

constexpr std::string_view kOutput = R"(
  One row per input row, in input order, with the columns
    id          the input's id (empty, or null in JSON, without an id column)
    kind        PooledSDOnly, MeanDiffOnly, Rejected or Complete
    source      what the statistics came from (see SOURCES): mean_sd,
                mean_se, ..., t, F, p, d; for a Rejected row the source whose
                cells were refused, empty when it had none complete
    message     why a Rejected row was refused, or a note on cells that
                disagree with the source used (empty otherwise)
    pooled_sd, mean_diff, glass_delta, cohen_d, r_besd, unbiased_d,
    unbiased_d_sd, cles
                the eight statistics at full precision (the shortest text that
                reads back as the same double); empty (null) where the kind
                does not fill them: PooledSDOnly fills pooled_sd; MeanDiffOnly
                mean_diff and glass_delta; Complete all eight (from t, F, p
                or d, the d family alone)
    line        the input line on which the row starts
  then the extras, if asked for, the designs' columns (see DESIGNS), then the
  passed-through columns.
  cles comes from the window's published polynomial for the normal
  distribution (|error| < 7.5e-8): at d = 0 it is 0.49999999897, not 0.5.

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
    correction  which factor made yi, vi and the extras' unbiased d: table
                or exact (see --correction)
    unbiased_d_correction
                the factor in the eight statistics' unbiased_d and
                unbiased_d_sd: always table, the window's
    cohen_d_ci_lower, cohen_d_ci_upper, unbiased_d_ci_lower, unbiased_d_ci_upper
                the confidence interval of each; ci_level and ci_method say how
                it was made
  With --nnt or --cer (which give the extras too), after them:
    nnt_kk, nnt_kk_ci_from, nnt_kk_ci_to
    nnt_furukawa, nnt_furukawa_ci_from, nnt_furukawa_ci_to (with --cer)

NUMBER NEEDED TO TREAT (--nnt, --cer)
  From Cohen's d and its interval. Positive is benefit (NNTB: treat this
  many for one more to do better, d favouring the experimental group, its
  outcome read as the better the higher, and Furukawa's events as the wanted
  ones); negative is harm (minus NNTH); empty at d = 0, where it is
  infinite. The interval runs from _ci_from (the NNT at d's upper limit) to
  _ci_to (at its lower limit); where d's interval spans 0 it goes through
  infinity, as Altman (1998) says it: NNTB 2.3 to infinity to NNTH 8.9.
)";

constexpr std::string_view kPlanning = R"(
PLANNING (--plan)
  The power of the t test of d, exactly by the noncentral t distribution:
  for two groups df = n1 + n2 - 2 and ncp = d sqrt(n1 n2 / (n1 + n2)); for
  pairs (--paired) df = n1 - 1 and ncp = d sqrt(n1); the critical t is the
  upper alpha / sides point of the central t. A two-sided test counts both
  tails, as R's power.t.test(strict = TRUE) does. n1 and n2 are each group's
  size, never the total. Every answer gives its df, critical t and ncp; a
  question with no answer (power at or below alpha, d = 0 for sizes, a group
  below 2) is refused on standard error with status 1.
    talvern-cli --plan n --d 0.5 --power 0.9
    talvern-cli --plan power --d 0.5 --n1 40 --n2 60 --sides 1
    talvern-cli --plan d --n1 40 --n2 40 --power 0.8 -f csv
)";

constexpr std::string_view kCombinedArms = R"(
COMBINED ARMS (--arm)
  Two or more arms of a trial combined into one group by the Cochrane
  Handbook's formula: N = N1 + N2, M = (N1 M1 + N2 M2) / N,
  SD = sqrt(((N1 - 1) SD1^2 + (N2 - 1) SD2^2 + N1 N2 / N (M1 - M2)^2) / (N - 1)),
  more arms one after another (the SD of all their subjects pooled). Written
  in --format (text by default) as the columns m, sd, n, so that a three-arm
  trial enters a table as two groups:
    talvern-cli --arm 10,2,20 --arm 12,2,20 -f csv
)";

constexpr std::string_view kPooling = R"(
POOLING
  With --pool, a table's studies are pooled and, instead of its rows, one
  record is written for the whole table (group empty) and one per subgroup,
  in csv (default) or jsonl, with the columns
    group, model, test, k, estimate, se, statistic, pval, ci_lb, ci_ub,
    pi_lb, pi_ub, tau2, tau2_ci_lb, tau2_ci_ub, tau, I2, I2_ci_lb, I2_ci_ub,
    H2, Q, Q_df, Q_pval, Q_between, Q_between_df, Q_between_pval, egger_z,
    egger_pval, trimfill_k0, trimfill_side, trimfill_estimate,
    trimfill_ci_lb, trimfill_ci_ub
  empty where they do not apply (egger_z is a t under knha or adhoc). The
  intervals are at --level; tau2's is the Q-profile interval. --report apa
  writes one line per record for a reader:
    Random-effects meta-analysis (REML), k = 12: g = 0.45, 95% CI [0.30,
    0.60], p < .001; tau² = 0.031, I² = 41%; 95% prediction interval [0.05, 0.85]
  and --format text adds below it Q's test, the intervals of tau² and I²,
  Egger's test and trim-and-fill.
  Studies whose yi is missing, or whose vi is missing, zero, negative or not
  finite, are left out, and standard error names their lines; so is every
  note on a result (one study; two studies under knha; tau^2 estimated at 0;
  variances 10^7 apart; an estimator that did not converge). The exit
  status is 1 when the whole table gives no result. Methods and references:
  docs/meta-analysis.md.
)";

constexpr std::string_view kRefusalsAndSummary = R"(
REFUSALS
  A refused row keeps its place, with kind Rejected and its message; no
  number is ever printed for it. The message names the line and the column,
  and each rule has its own words:
    Line 7, column 3 (sd1): Standard Deviation of Control Group Is Missing.
    Line 8, column 4 (n1): Number of Subjects in Control Group Must Be a Whole Number.
    Line 9, column 4 (n1): Number of Subjects in Control Group Must Be at Least 2.
    Line 9, column 6 (sd2): Standard Deviation of Experimental Group Must > 0.
    Line 9, column 5 (m2) holds "45%": {m2 not a number}
  A field is a number when it is an optional minus, digits with at most one
  point, and an optional exponent ("+5", "1/2", "n/a" are not); a cell that
  is not one is quoted in the message (its first 40 bytes). A mean or SD
  beyond the range of a double, and sizes whose sum or product leaves the
  64-bit range, have their own messages; results beyond the range of a
  double blame the entry that took them there ("Mean of Control Group Is Too
  Large: the Results Leave the Range of a Double."); so has a row with fewer
  or more fields than the header. Under --window-rules the library's messages come
  word for word, e.g. "Mean of Control Group Must > 0.".
  JSON Lines output is always valid UTF-8: bytes of the input that are not
  UTF-8 are replaced by U+FFFD, and the row's message says so.

SUMMARY AND EXIT STATUS
  After a table, standard error counts the rows that were not Complete, by
  kind, and the rows whose sources disagree, with their first line numbers:
    talvern-cli: 3 of 300 rows not Complete: 1 MeanDiffOnly (line 12), 2 Rejected (lines 40, 41)
    talvern-cli: 1 of 300 rows have sources that disagree (line 7)
  and a table with a header but no rows says so.
)";

constexpr std::string_view kExitStatus = R"(  0  no row refused (partial rows allowed, unless --strict)
  1  at least one row refused (or, with --strict, partial or disagreeing)
  2  bad options (a --map that cannot be read as given among them), an input
     that cannot be opened (named, with the system's reason) or read (an
     unclosed quote, a refused encoding), a header without the needed
     columns, or output that could not be written

)";

constexpr std::string_view kFromRAndExamples = R"(
FROM R
  metafor's escalc(measure = "SMD") takes its group 1 minus its group 2 and
  usually makes group 1 the treatment, as metadat's dat.normand1999 does
  (m1i: specialist care). A table R saves is read with these commands, and
  yi and vi are then escalc's, without --correction:
    R> write.csv(dat, "dat.csv")
    $ talvern-cli -x --map m2=m1i,sd2=sd1i,n2=n1i,m1=m2i,sd1=sd2i,n1=n2i dat.csv > out.csv
    R> write.csv2(dat, "dat.csv")
    $ talvern-cli -x --decimal-comma --map m2=m1i,sd2=sd1i,n2=n1i,m1=m2i,sd1=sd2i,n1=n2i dat.csv > out.csv
    R> write.table(dat, "dat.csv", sep = ";", dec = ",")
    $ talvern-cli -x --decimal-comma --map m2=m1i,sd2=sd1i,n2=n1i,m1=m2i,sd1=sd2i,n1=n2i dat.csv > out.csv
  With m1i the control group: --map m1=m1i,sd1=sd1i,n1=n1i,m2=m2i,sd2=sd2i,n2=n2i.
  R's row names are the id. Back in R: rma(yi, vi, data = read.csv("out.csv")).

EXAMPLES
  talvern-cli --m1 100 --sd1 15 --n1 20 --m2 110 --sd2 15 --n2 20
  talvern-cli --extras --level 90 studies.csv > effects.csv
  talvern-cli --map m1=mc,sd1=sc,n1=nc,m2=me,sd2=sde,n2=ne -f jsonl - < studies.tsv
  talvern-cli --extras --correction exact mixed_sources.csv
  talvern-cli --measure SMD designs.csv > effects.csv     (paired, r_pb, 2x2)
  talvern-cli --pool REML --pool-test knha escalc.csv         (yi, vi columns)
  talvern-cli --pool REML --subgroup region --format text studies.csv
)";

} // namespace

std::string HelpText() {
    // The text, with the option and measure tables generated where they belong.
    const std::string pieces[] = {
        std::string(kUsageAndRules),
        OptionHelp(HelpSection::Rules),
        std::string(kOneComparisonAndTable),
        OptionHelp(HelpSection::Table),
        std::string(kSourcesAndColumns),
        MeasureHelp(),
        std::string(kMeasureChoice),
        OptionHelp(HelpSection::Output),
        std::string(kOutput),
        OptionHelp(HelpSection::Extras),
        std::string(kPooling),
        OptionHelp(HelpSection::Pooling),
        std::string(kPlanning),
        OptionHelp(HelpSection::Plan),
        std::string(kCombinedArms),
        OptionHelp(HelpSection::Arms),
        std::string(kRefusalsAndSummary),
        OptionHelp(HelpSection::Summary),
        std::string(kExitStatus),
        OptionHelp(HelpSection::Program),
        std::string(kFromRAndExamples),
    };
    std::string text;
    for (const std::string &piece : pieces) {
        text += piece;
    }
    // The examples' refusals in the library's own words.
    for (const stats::InputItem item : {stats::InputItem::SD1, stats::InputItem::M2}) {
        const std::string mark =
            "{" + std::string(table_text::kInputColumns[table_text::KeyOfEntry(item)].Key) + " not a number}";
        text.replace(text.find(mark), mark.size(),
                     number_text::CellFault(stats::EntryLabel(item), number_text::NumberError::NotANumber));
    }
    return text;
}

} // namespace talvern::cli
