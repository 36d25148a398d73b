// The choice list's markup and the token replacement under it.

#include "apptest.h"

#include "generator/choices.h"
#include "generator/tokens.h"

using DisplayTexts = std::array<QString, 5>;
// The array holds one display text per choice: index 0 is choice 1 and index 4 is choice 5.
// Declaring it lets QFETCH carry it in a data column.
Q_DECLARE_METATYPE(DisplayTexts)

namespace {

// A row for one radio choice. %1 gets either a radio input or the bare <taCHOICEnn> token of a
// choice whose text is blank.
const QString kRadioRow = QStringLiteral(
    "<tr class=\"style4\"><td colspan=\"2\" style=\"text-align:left;vertical-align:top\">%1"
    "</td></tr>");

// The expected input for choice n has value n, a space and "checked" only when n is 1, then a
// non-breaking space and the label.
QString radio(int n, const QString& label)
{
    return QStringLiteral("<input type=\"radio\" name=\"choice\" value=\"%1\"%2>&nbsp;")
               .arg(n)
               .arg(n == 1 ? " checked" : "") +
           label;
}

} // namespace

// Each test compares a generator function's output with markup built in the test's data function.
class TestChoices : public QObject {
    Q_OBJECT

private slots:
    void dropDown_data();
    void dropDown();
    void radioButtons_data();
    void radioButtons();
    void withoutScripts_data();
    void withoutScripts();
    void formatDropDownText_data();
    void formatDropDownText();
    void formatRadioText_data();
    void formatRadioText();
    void replaceToken_data();
    void replaceToken();
    void tokensAsQtFindsThem_data();
    void tokensAsQtFindsThem();
    void countToken_data();
    void countToken();
    void javaScriptString_data();
    void javaScriptString();
    void scriptTokenByPlace_data();
    void scriptTokenByPlace();
};

// A non-blank choice becomes an option whose text ends at its first full stop. A blank or
// whitespace-only choice leaves its <taCHOICEnn> token in the list, and the wording is trimmed.
// For example " One. More" becomes "<option value=\"1\">One.".
void TestChoices::dropDown_data()
{
    QTest::addColumn<QString>("wording");
    QTest::addColumn<DisplayTexts>("display");
    QTest::addColumn<QString>("markup");
    const QString frame =
        QStringLiteral("<tr class=\"style4\"><td colspan=\"2\" style=\"text-align:center\">%1<br>"
                       "<select name=\"choice\">%2</select></td></tr>");
    QTest::newRow("all empty")
        << "I am most interested in:" << DisplayTexts{}
        << frame.arg("I am most interested in:",
                     "<taCHOICE01><taCHOICE02><taCHOICE03><taCHOICE04><taCHOICE05>");
    QTest::newRow("third missing, texts trimmed")
        << "  Pick:  " << DisplayTexts{" One. More", "Two", "   ", "Four", "Five "}
        << frame.arg("Pick:", "<option value=\"1\">One.<option value=\"2\">Two<taCHOICE03>"
                              "<option value=\"4\">Four<option value=\"5\">Five");
    // The wording's own lowercase <tachoice02> is replaced by choice 2's option as well. So the
    // wording goes through the same case-insensitive token replacement, and choice texts keep
    // their markup.
    QTest::newRow("markup kept, wording holding a choice token")
        << "<b>Pick</b> <tachoice02>" << DisplayTexts{"", "<i>Two</i>", "", "", ""}
        << frame.arg(
               "<b>Pick</b> <option value=\"2\"><i>Two</i>",
               "<taCHOICE01><option value=\"2\"><i>Two</i><taCHOICE03><taCHOICE04><taCHOICE05>");
}

void TestChoices::dropDown()
{
    QFETCH(QString, wording);
    QFETCH(DisplayTexts, display);
    QFETCH(QString, markup);
    QCOMPARE(generator::DropDownChoices(wording, display), markup);
}

// There is a head row with the trimmed wording, then one row per choice in order. A present
// choice's label is shaped by FormatRadioText, and a blank one leaves its token.
void TestChoices::radioButtons_data()
{
    QTest::addColumn<QString>("wording");
    QTest::addColumn<DisplayTexts>("display");
    QTest::addColumn<QString>("markup");
    const QString head =
        QStringLiteral("<tr class=\"style4\"><td colspan=\"2\" style=\"text-align:center\">%1"
                       "</td></tr>");
    QTest::newRow("all empty") << "Pick:" << DisplayTexts{}
                               << head.arg("Pick:") + kRadioRow.arg("<taCHOICE01>") +
                                      kRadioRow.arg("<taCHOICE02>") +
                                      kRadioRow.arg("<taCHOICE03>") +
                                      kRadioRow.arg("<taCHOICE04>") + kRadioRow.arg("<taCHOICE05>");
    // Only value 1 is ever checked. When choice 1 is blank, the check does not move to the first
    // present choice, and no button starts checked.
    QTest::newRow("first empty: none checked")
        << "Pick:" << DisplayTexts{"", "Two. Second one.", "", "", "Five"}
        << head.arg("Pick:") + kRadioRow.arg("<taCHOICE01>") +
               kRadioRow.arg(radio(2, "<b>Two.</b><br>Second one.")) +
               kRadioRow.arg("<taCHOICE03>") + kRadioRow.arg("<taCHOICE04>") +
               kRadioRow.arg(radio(5, "<b>Five</b>"));
    QTest::newRow("first checked")
        << " Pick: " << DisplayTexts{" One ", "", "", "", ""}
        << head.arg("Pick:") + kRadioRow.arg(radio(1, "<b>One</b>")) +
               kRadioRow.arg("<taCHOICE02>") + kRadioRow.arg("<taCHOICE03>") +
               kRadioRow.arg("<taCHOICE04>") + kRadioRow.arg("<taCHOICE05>");
}

void TestChoices::radioButtons()
{
    QFETCH(QString, wording);
    QFETCH(DisplayTexts, display);
    QFETCH(QString, markup);
    QCOMPARE(generator::RadioButtonChoices(wording, display), markup);
}

// In this copy blank choices are dropped entirely instead of leaving tokens, and each option is
// closed with </option>. The wording is trimmed, and the "%2" in it comes through unchanged, so
// the wording is not used as a format string.
void TestChoices::withoutScripts_data()
{
    QTest::addColumn<bool>("radioButtons");
    QTest::addColumn<QString>("wording");
    QTest::addColumn<DisplayTexts>("display");
    QTest::addColumn<QString>("copy");
    // The question is a label tied to the select by its id. "One. More" is cut at the full stop,
    // while "Three <i>x</i>" has no full stop and keeps its markup.
    QTest::newRow("drop-down: empty choices left out, the question labels the list")
        << false << " Pick %2: " << DisplayTexts{" One. More", "", "Three <i>x</i>", "", ""}
        << "<div style=\"text-align:center\"><label for=\"tdo-choice-copy\" "
           "class=\"tdo-choice-question\">Pick %2:</label><br><select id=\"tdo-choice-copy\" "
           "name=\"choice\"><option value=\"1\">One.</option><option value=\"3\">Three "
           "<i>x</i></option></select></div>";
    // Each present choice is wrapped in its own label. The group is a radiogroup labelled by the
    // question's div.
    QTest::newRow("radio buttons: each one label with its text, first empty so none checked")
        << true << "Pick:" << DisplayTexts{"", "Two. Second one.", "", "", "Five"}
        << "<div role=\"radiogroup\" aria-labelledby=\"tdo-choices-question\"><div "
           "id=\"tdo-choices-question\" style=\"text-align:center\">Pick:</div><label "
           "class=\"tdo-choice\">" +
               radio(2, "<b>Two.</b><br>Second one.") + "</label><label class=\"tdo-choice\">" +
               radio(5, "<b>Five</b>") + "</label></div>";
    QTest::newRow("radio buttons: the first starts checked")
        << true << "Pick:" << DisplayTexts{"One", "", "", "", ""}
        << "<div role=\"radiogroup\" aria-labelledby=\"tdo-choices-question\"><div "
           "id=\"tdo-choices-question\" style=\"text-align:center\">Pick:</div><label "
           "class=\"tdo-choice\">" +
               radio(1, "<b>One</b>") + "</label></div>";
}

// The copy sits in a <noscript> in a table section of its own and nothing else: the style that
// hides the list the page's own scripts label comes with those scripts, in the head.
void TestChoices::withoutScripts()
{
    QFETCH(bool, radioButtons);
    QFETCH(QString, wording);
    QFETCH(DisplayTexts, display);
    QFETCH(QString, copy);
    QCOMPARE(generator::ChoicesWithoutScripts(radioButtons, wording, display),
             "<tbody class=\"tdo-choices-without-scripts\"><tr class=\"style4\"><td "
             "colspan=\"2\" style=\"padding:0\"><noscript><div style=\"padding:6px 4px\">" +
                 copy + "</div></noscript></td></tr></tbody>");
}

// The text is kept up to and including the first full stop, and nothing after it. Text without a
// full stop is unchanged, and a leading full stop leaves only ".".
void TestChoices::formatDropDownText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("no full stop") << "Dogs and cats"
                                  << "Dogs and cats";
    QTest::newRow("full stop at the end") << "Dogs."
                                          << "Dogs.";
    QTest::newRow("full stop at the start") << ".Dogs"
                                            << ".";
    QTest::newRow("full stop in the middle") << "Dogs. All about dogs. More."
                                             << "Dogs.";
    QTest::newRow("empty") << ""
                           << "";
}

void TestChoices::formatDropDownText()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(generator::FormatDropDownText(text), shown);
}

// Everything up to and including the first full stop goes in bold. The rest, trimmed, follows a
// <br>. A trailing full stop still adds the <br>, and text with no full stop gets bold without
// one. For example ". Dogs " becomes "<b>.</b><br>Dogs".
void TestChoices::formatRadioText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("no full stop") << "Dogs and cats"
                                  << "<b>Dogs and cats</b>";
    QTest::newRow("full stop at the end") << "Dogs."
                                          << "<b>Dogs.</b><br>";
    QTest::newRow("full stop at the start") << ". Dogs "
                                            << "<b>.</b><br>Dogs";
    QTest::newRow("full stop in the middle") << "Dogs.   All about dogs. More."
                                             << "<b>Dogs.</b><br>All about dogs. More.";
    QTest::newRow("markup kept") << "<i>Dogs</i>. x"
                                 << "<b><i>Dogs</i>.</b><br>x";
}

void TestChoices::formatRadioText()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(generator::FormatRadioText(text), shown);
}

// Replacement matches in any case and reaches every occurrence. It works in one pass, so a value
// that itself holds the token is not searched again and cannot loop.
void TestChoices::replaceToken_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("result");
    QTest::newRow("every occurrence, any case") << "[DOMAIN] [domain] [Domain]"
                                                << "x.com"
                                                << "x.com x.com x.com";
    QTest::newRow("none") << "nothing"
                          << "x"
                          << "nothing";
    QTest::newRow("value holding the token is not searched again") << "a[DOMAIN]b"
                                                                   << "[DOMAIN][DOMAIN]"
                                                                   << "a[DOMAIN][DOMAIN]b";
    QTest::newRow("empty value") << "<[DOMAIN]>"
                                 << ""
                                 << "<>";
}

void TestChoices::replaceToken()
{
    QFETCH(QString, text);
    QFETCH(QString, value);
    QFETCH(QString, result);
    generator::replaceToken(text, u"[DOMAIN]", value);
    QCOMPARE(text, result);
}

// The token search jumps between brackets; it must find exactly what Qt's case-insensitive
// search finds, letters that fold to ASCII ones (long s, Kelvin sign) included.
void TestChoices::tokensAsQtFindsThem_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("token");
    // "[[x]" opens with its own first character. In "[[[x][[x]]" the first match starts at the
    // second bracket, so a search that skips from one bracket to the next must not step past it.
    const QString tokens[] = {QStringLiteral("[fname]"), QStringLiteral("<taBULLETS>"),
                              QStringLiteral("[DOMAIN]"), QStringLiteral("[[x]")};
    const QString texts[] = {
        QStringLiteral("[fname][FNAME] [Fname]x[fname"),
        QStringLiteral("<<taBULLETS><tabullets> <taBULLET\u017F> <TABULLETS"),
        QStringLiteral("[DOMAIN[DOMAIN]] [domain][DoMaIn]"),
        QStringLiteral("[[[x][[x]]"),
        QStringLiteral("\u212A[fname]\U0001F600[fname]\u00E9[]"),
        QStringLiteral("no token here"),
        QString(),
    };
    // Every token is crossed with every text: 4 × 7 = 28 rows, each named after its token and
    // text.
    for (const QString& token : tokens)
        for (const QString& text : texts)
            QTest::addRow("%s in \"%s\"", qPrintable(token), qPrintable(text)) << text << token;
}

// Qt's own case-insensitive replace and count are the reference. The value holds the token, so a
// search that rescanned inserted text would differ from it.
void TestChoices::tokensAsQtFindsThem()
{
    QFETCH(QString, text);
    QFETCH(QString, token);
    const QString value = QStringLiteral("<value %1>").arg(token);
    QString expected = text;
    expected.replace(token, value, Qt::CaseInsensitive);

    QString replaced = text;
    generator::replaceToken(replaced, token, value);
    QCOMPARE(replaced, expected);
    QCOMPARE(generator::countToken(text, token), text.count(token, Qt::CaseInsensitive));

    // Appending in two parts split at a line break, as Insert Code does around its script.
    const QString split = text + QLatin1Char('\n') + text;
    QString appended = QStringLiteral("kept ");
    const qsizetype lineBreak = text.size();
    // The split falls right before the line break, so no token spans the two parts. Each call must
    // add its part, replaced, after what is already there and leave "kept " as it is.
    generator::appendReplacingToken(appended, QStringView(split).first(lineBreak), token, value);
    generator::appendReplacingToken(appended, QStringView(split).sliced(lineBreak), token, value);
    QCOMPARE(appended, QStringLiteral("kept ") + expected + QLatin1Char('\n') + expected);
}

// Matches are counted left to right, and the search goes on after each match without overlapping
// it. "aaaa" with "aa" counts at 0 and 2, giving 2. In "aAa", the match at 0 leaves a single "a",
// giving 1.
void TestChoices::countToken_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("token");
    QTest::addColumn<int>("count");
    QTest::newRow("any case") << "[fname], [FNAME] and [fName]"
                              << "[fname]" << 3;
    QTest::newRow("none") << "fname"
                          << "[fname]" << 0;
    QTest::newRow("empty text") << ""
                                << "[fname]" << 0;
    // A token that can overlap itself is counted as it is replaced, left to right.
    QTest::newRow("overlapping, even") << "aaaa"
                                       << "aa" << 2;
    QTest::newRow("overlapping, odd") << "aAa"
                                      << "aa" << 1;
    QTest::newRow("overlapping tags") << "<x<x<x"
                                      << "<x<x" << 1;
}

void TestChoices::countToken()
{
    QFETCH(QString, text);
    QFETCH(QString, token);
    QFETCH(int, count);
    QCOMPARE(generator::countToken(text, token), count);
    // As many as replacing finds: each replacement by one more character lengthens the text
    // by one.
    QString replaced = text;
    generator::replaceToken(replaced, token, token + u'#');
    QCOMPARE(replaced.size() - text.size(), count);
}

void TestChoices::javaScriptString_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("escaped");
    QTest::newRow("plain") << "Valued Friend"
                           << "Valued Friend";
    QTest::newRow("quotes") << "Valued \"Friend\" o'clock"
                            << "Valued \\\"Friend\\\" o\\'clock";
    QTest::newRow("backslash") << "a\\b"
                               << "a\\\\b";
    QTest::newRow("line breaks") << "a\r\nb\tc"
                                 << "a\\r\\nb\\tc";
    QTest::newRow("script end") << "</script>"
                                << "\\u003C/script\\u003E";
    QTest::newRow("non-ASCII") << "Ch\u00E8re \u2605 \U0001F600"
                               << "Ch\\u00E8re \\u2605 \\uD83D\\uDE00";
    // U+2028, which JavaScript treats as a line terminator, comes out escaped like any other
    // non-ASCII character.
    QTest::newRow("separators") << "\u2028"
                                << "\\u2028";
}

void TestChoices::javaScriptString()
{
    QFETCH(QString, value);
    QFETCH(QString, escaped);
    QCOMPARE(generator::javaScriptString(value), escaped);
}

void TestChoices::scriptTokenByPlace_data()
{
    // A script file may carry, beside its script, the style a page uses without scripts.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const QString inScript = QStringLiteral("Ch\\u00E8re \\\"amie\\\"");
    const QString inStyle = QStringLiteral("Ch\\E8 re \\22 amie\\22 ");
    QTest::newRow("script only") << "var s = \"[TOKEN]\";" << "var s = \"" + inScript + "\";";
    // A <STYLE> tag in capitals still starts the style part, and a lowercase [token] is still
    // replaced.
    QTest::newRow("script then style")
        << "s=\"[token]\";<noscript><STYLE>p::after{content:\"[TOKEN]\"}</style></noscript>"
        << "s=\"" + inScript + "\";<noscript><STYLE>p::after{content:\"" + inStyle
               + "\"}</style></noscript>";
    // Once </style> closes, a later token takes script escaping again.
    QTest::newRow("after the style again")
        << "<style>a{content:\"[TOKEN]\"}</style>x=\"[TOKEN]\""
        << "<style>a{content:\"" + inStyle + "\"}</style>x=\"" + inScript + "\"";
    QTest::newRow("no token") << "<style></style>" << "<style></style>";
}

void TestChoices::scriptTokenByPlace()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // The token and value are the same for every row, so only the place of each token decides its
    // escaping.
    generator::replaceScriptToken(text, u"[TOKEN]", QStringLiteral("Ch\u00E8re \"amie\""));
    QCOMPARE(text, expected);
    // Markup cannot end the style either.
    QCOMPARE(generator::cssString(QStringLiteral("</style>")), QStringLiteral("\\3C /style\\3E "));
}

TANDEO_TEST_MAIN(TestChoices)
#include "tst_choices.moc"
