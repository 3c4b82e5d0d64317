#include "cli/outcome.h"

namespace talvern::cli {

void FillOutcome(const number_text::Comparison &groups, const ExtrasCalculator *calculator, Extras &extras,
                 RowResult &row) {
    const stats::CalcOutcome outcome = stats::CalculateEffectSizes(groups.Control, groups.Experimental);
    row.Kind = outcome.Kind;
    row.Message = outcome.Message;
    row.Sizes = outcome.Sizes;
    if (calculator != nullptr && outcome.Kind == stats::CalcKind::Complete) {
        extras = calculator->Compute(outcome.Sizes, groups.Control.N, groups.Experimental.N);
        row.Extra = &extras;
    }
}

} // namespace talvern::cli
