// The window and talvern-cli (under the window's rules) given the same
// entries show the same texts, character for character: the same results in
// the same forms, ties included, and the same refusals.

#include "number_text/results.h"
#include "table_text/single_comparison.h"
#include "test_harness.h"
#include "ui/main/calculator_fields.h"
#include "ui/main/control_wnd.h"

#include <QFile>
#include <QLineEdit>
#include <QObject>
#include <QTest>

#include <array>
#include <string>

namespace {

using talvern::testing::Recorded;

using talvern::kEntryFields;
using talvern::kResultFields; // in number_text::kStatistics's order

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

    // The rows the page's tests read too (tests/number_text/same_text_rows.tsv).
    void windowAndCliAgree_data() {
        QTest::addColumn<QStringList>("entries");
        QFile rows(QStringLiteral(TALVERN_SAME_TEXT_ROWS));
        QVERIFY2(rows.open(QIODevice::ReadOnly | QIODevice::Text), TALVERN_SAME_TEXT_ROWS);
        while (!rows.atEnd()) {
            QString line = QString::fromUtf8(rows.readLine());
            if (line.endsWith(u'\n')) line.chop(1);
            if (line.isEmpty() || line.startsWith(u'#')) continue;
            QStringList fields = line.split(u'\t');
            QCOMPARE(fields.size(), 7);
            const QString name = fields.takeFirst();
            QTest::newRow(qPrintable(name)) << fields;
        }
    }

    void windowAndCliAgree() {
        QFETCH(QStringList, entries);
        class talvern::ControlWnd *window = talvern::ControlWnd();
        window->ClearBtn_Action();
        Recorded().Reset();
        std::array<std::string, 6> storage;
        talvern::number_text::EntryTexts texts;
        for (std::size_t i = 0; i < 6; ++i) {
            window->Control<QLineEdit>(kEntryFields[i].Name)->setText(entries.value(static_cast<int>(i)));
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
            const QString shown = window->Control<QLineEdit>(kResultFields[i].Name)->text();
            QCOMPARE(shown, CliValue(cliText, talvern::number_text::kStatistics[i].Label));
        }
    }
};

int main(int argc, char **argv) {
    return talvern::testing::RunWindowTests<SameTextTests>(argc, argv);
}

#include "same_text_tests.moc"
