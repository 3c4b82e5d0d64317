#pragma once

// Power and sample size of the t test of a standardized mean difference d,
// exactly by the noncentral t distribution:
//   two independent groups of n1 and n2: df = n1 + n2 - 2,
//       ncp = d sqrt(n1 n2 / (n1 + n2));
//   paired data (d = d_z, n pairs): df = n - 1, ncp = d sqrt(n).
// The critical t is the upper alpha / sides point of the central t on df.
// A two-sided test counts both tails, P(T > t) + P(T < -t) under the
// noncentrality; a one-sided test is taken in the direction of d, so the
// sign of d does not change an answer. Three questions: the power of given
// sizes, the smallest whole sizes that reach a power (with the power they
// give), and the smallest d detectable. Every answer carries its df, critical
// t and noncentrality, or a refusal naming the entry at fault.

#include <cstdint>
#include <string_view>

namespace talvern::stats {

enum class PlanDesign { TwoGroups, Paired };

// The test being planned. Sides is 1 or 2, 0 < Alpha < 0.5.
struct PlanTest {
    PlanDesign Design = PlanDesign::TwoGroups;
    int Sides = 2;
    double Alpha = 0.05;
};

struct PlanAnswer {
    bool Found = false;
    std::string_view Message; // why, when not found

    PlanTest Test;
    double D = 0.0;
    std::int64_t N1 = 0; // the first group's size, or the pairs
    std::int64_t N2 = 0; // the second group's size; 0 for paired data
    double Power = 0.0;
    double Df = 0.0;
    double CriticalT = 0.0;
    double Ncp = 0.0;
};

// The largest size a group may have here (and the largest a search goes to).
inline constexpr std::int64_t kPlanMaxSize = 1'000'000'000;

// The power of a test of d (finite, |d| <= 1000) with groups of n1 and n2
// (each >= 2), or n1 pairs (>= 2; n2 is then ignored).
//
//   PowerOf({PlanDesign::TwoGroups, 2, 0.05}, 0.5, 86, 86).Power ~= 0.9032
[[nodiscard]] PlanAnswer PowerOf(PlanTest test, double d, std::int64_t n1, std::int64_t n2) noexcept;

// The smallest n1 (with n2 = ratio n1, rounded up; ratio ignored for paired
// data) whose power reaches `power` (alpha < power < 1) for d != 0, and
// that power.
//
//   SizesFor({PlanDesign::TwoGroups, 2, 0.05}, 0.5, 0.9, 1.0).N1 == 86
[[nodiscard]] PlanAnswer SizesFor(PlanTest test, double d, double power, double ratio) noexcept;

// The smallest d > 0 whose power with these sizes is `power`
// (alpha < power < 1).
//
//   DetectableD({PlanDesign::TwoGroups, 2, 0.05}, 86, 86, 0.9032).D ~= 0.5
[[nodiscard]] PlanAnswer DetectableD(PlanTest test, std::int64_t n1, std::int64_t n2, double power) noexcept;

// The second group's size for a first group of n1 and a ratio n2 / n1:
// ratio n1 rounded up, where a product within 1e-9 of a whole number is
// that number (1.1 x 10 is 11). 0 where it leaves the 64-bit range.
//
//   SecondGroupSize(40, 1.5) == 60
[[nodiscard]] std::int64_t SecondGroupSize(std::int64_t n1, double ratio) noexcept;

} // namespace talvern::stats
