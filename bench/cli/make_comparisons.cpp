// Writes a CSV table of generated two-group comparisons for the talvern-cli
// benchmark and the agreement test against R:
//   make_comparisons ROWS SEED [--plain] > table.csv
// Rows look like coded studies: means and SDs with two decimals, groups of 3
// to 400. Unless --plain, about one row in fifty is a pooled-SD-only,
// mean-difference-only or refused row, as real tables have.

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <string_view>

namespace {

void Append(std::string &out, double value) {
    char digits[32];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 2);
    out.append(digits, end);
}

void Append(std::string &out, std::int64_t value) {
    char digits[24];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, end);
}

// A comma, then the value unless the entry is empty.
template <class T> void AppendField(std::string &out, const std::optional<T> &value) {
    out += ',';
    if (value) Append(out, *value);
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fputs("usage: make_comparisons ROWS SEED [--plain]\n", stderr);
        return 2;
    }
    std::int64_t rows = 0;
    std::uint32_t seed = 0;
    const std::string_view rowsText = argv[1];
    const std::string_view seedText = argv[2];
    std::from_chars(rowsText.data(), rowsText.data() + rowsText.size(), rows);
    std::from_chars(seedText.data(), seedText.data() + seedText.size(), seed);
    const bool plain = argc > 3 && std::string_view(argv[3]) == "--plain";

    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> mean(1.0, 500.0);
    std::uniform_real_distribution<double> relativeSD(0.05, 0.5);
    std::uniform_real_distribution<double> effect(-1.5, 1.5);
    std::uniform_int_distribution<std::int64_t> size(3, 400);
    std::uniform_int_distribution<int> odd(0, 49);

    std::string out = "id,m1,sd1,n1,m2,sd2,n2\n";
    for (std::int64_t i = 1; i <= rows; ++i) {
        const double m1 = mean(random);
        const double sd1 = m1 * relativeSD(random);
        const double sd2 = sd1 * (0.7 + 0.6 * relativeSD(random));
        const double m2 = std::max(0.01, m1 + effect(random) * sd1);
        const std::int64_t n1 = size(random);
        const std::int64_t n2 = size(random);
        // The six entries of the row, by kind; an empty one stays empty.
        std::optional<double> e1 = m1, e2 = sd1, e4 = m2, e5 = sd2;
        std::optional<std::int64_t> e3 = n1, e6 = n2;
        switch (plain ? 3 : odd(random)) {
        case 0: e1.reset(), e4.reset(); break;             // pooled SD only: no means
        case 1: e3.reset(), e5.reset(), e6.reset(); break; // mean difference only: no sizes
        case 2: e3 = 2; break;                             // refused: a group of two
        default: break;
        }
        out += 's';
        Append(out, i);
        AppendField(out, e1);
        AppendField(out, e2);
        AppendField(out, e3);
        AppendField(out, e4);
        AppendField(out, e5);
        AppendField(out, e6);
        out += '\n';
        if (out.size() > (1u << 16)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::ferror(stdout) != 0 ? 1 : 0;
}
