// The window and talvern-cli (under the window's rules) given the same
// entries show the same texts, character for character: the same results in
// the same forms, ties included, and the same refusals.

#include "number_text/results.h"
#include "table_text/single_comparison.h"
#include "test_harness.h"
#include "ui/main/control_wnd.h"

#include <QLineEdit>
#include <QObject>
#include <QTest>

#include <array>
#include <string>

namespace {

using talvern::testing::Recorded;

// The result field of each statistic, in number_text::kStatistics's order.
constexpr std::array<const char *, 8> kResultFields = {"PooledSDFld", "MeanDiffFld", "gFld",  "dFld",
                                                       "dCorrectFld", "HedgesFld",   "sdFld", "CLEFFld"};
constexpr std::array<const char *, 6> kEntryFields = {"M1Fld", "SD1Fld", "N1Fld", "M2Fld", "SD2Fld", "N2Fld"};

// The value talvern-cli prints on the line labelled `label`, or "".
QString CliValue(const std::string &text, std::string_view label) {
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string_view line(text.data() + start, (end == std::string::npos ? text.size() : end) - start);
        if (line.starts_with(label) && line.size() > label.size() && line[label.size()] == ' ') {
            const std::size_t value = line.find_first_not_of(' ', label.size());
            return QString::fromUtf8(line.substr(value).data(), static_cast<int>(line.size() - value));
        }
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return {};
}

} // namespace

class SameTextTests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { talvern::testing::FailOnUnexpectedWarnings(); }

    void windowAndCliAgree_data() {
        QTest::addColumn<QStringList>("entries");
        const auto row = [](const char *name, QStringList entries) { QTest::newRow(name) << entries; };
        row("worked example", {"100", "15", "20", "110", "15", "20"});
        row("glass tie 0.0625", {"1", "8", "", "1.5", "", ""});
        row("negative tie", {"1.5", "8", "", "1", "", ""});
        row("tie at two decimals", {"1", "1", "", "1.125", "", ""});
        row("long results", {"48000", "12000", "50", "52000", "12500", "50"});
        row("largest mean", {"123456", "100", "30", "100", "90", "30"});
        row("smallest sds", {"999999", ".00001", "3", ".00001", ".00001", "3"});
        row("pooled sd only", {"", "10", "20", "", "12", "25"});
        row("negative difference", {"24.1", "6.2", "35", "21.8", "5.9", "33"});
        row("fraction", {"1/2", "15", "20", "110", "15", "20"});
        row("mean beyond the bounds", {"1e7", "15", "20", "110", "15", "20"});
        row("size beyond 64 bits", {"100", "15", "1e30", "110", "15", "20"});
        row("negative mean", {"-5", "15", "20", "110", "15", "20"});
        row("size below 3", {"100", "15", "2", "110", "15", "20"});
    }

    void windowAndCliAgree() {
        QFETCH(QStringList, entries);
        class talvern::ControlWnd *window = talvern::ControlWnd();
        window->ClearBtn_Action();
        Recorded().Reset();
        std::array<std::string, 6> storage;
        talvern::number_text::EntryTexts texts;
        for (std::size_t i = 0; i < 6; ++i) {
            window->Control<QLineEdit>(kEntryFields[i])->setText(entries.value(static_cast<int>(i)));
            storage[i] = entries.value(static_cast<int>(i)).toStdString();
            texts[i] = storage[i];
        }
        window->CalcBtn_Action();

        std::string cliText;
        const bool computed =
            talvern::table_text::SingleComparisonText(texts, talvern::number_text::Rules::Window, nullptr, cliText);
        if (!computed) {
            QCOMPARE(Recorded().Messages.size(), 1);
            // The command line names the option before a text it cannot read.
            const QString cli = QString::fromStdString(cliText).trimmed();
            const QString message = Recorded().Messages.front();
            QVERIFY2(cli == message || cli.endsWith(QStringLiteral(": ") + message),
                     qPrintable(cli + QStringLiteral(" | ") + message));
            return;
        }
        QVERIFY(Recorded().Messages.isEmpty());
        for (std::size_t i = 0; i < kResultFields.size(); ++i) {
            const QString shown = window->Control<QLineEdit>(kResultFields[i])->text();
            QCOMPARE(shown, CliValue(cliText, talvern::number_text::kStatistics[i].Label));
        }
    }
};

int main(int argc, char **argv) {
    return talvern::testing::RunWindowTests<SameTextTests>(argc, argv);
}

#include "same_text_tests.moc"
