/*
 * Builds the opt-in form's choice list in three shapes. DropDownChoices and RadioButtonChoices
 * both run fillFrame over a fixed frame that holds the wording token and five choice tokens. It
 * puts in the trimmed wording and, for each non-empty display text, a prefix numbered 1 to 5 plus
 * the formatted text. The tokens of empty choices stay until withoutUnfilledChoices strips them.
 * ChoicesWithoutScripts instead builds its list straight from the texts, skipping the empty ones.
 * The two Format functions shape a text around its first full stop.
 */
#include "generator/choices.h"

#include "generator/tokens.h"

namespace generator {

namespace {

constexpr QStringView kWordingToken = u"<taCHOICES WORDING>";
// Index n here stands for choice n + 1, the value the prefix functions post.
constexpr QStringView kChoiceTokens[5] = {u"<taCHOICE01>", u"<taCHOICE02>", u"<taCHOICE03>",
                                          u"<taCHOICE04>", u"<taCHOICE05>"};

constexpr QStringView kDropDownFrame =
    u"<tr class=\"style4\"><td colspan=\"2\" style=\"text-align:center\"><taCHOICES WORDING><br>"
    u"<select name=\"choice\"><taCHOICE01><taCHOICE02><taCHOICE03><taCHOICE04><taCHOICE05>"
    u"</select></td></tr>";

// Each choice has a row of its own here, so withoutUnfilledChoices can remove the row of an empty
// choice whole.
constexpr QStringView kRadioFrame =
    u"<tr class=\"style4\"><td colspan=\"2\" style=\"text-align:center\"><taCHOICES WORDING></td></tr>"
    u"<tr class=\"style4\"><td colspan=\"2\" style=\"text-align:left;vertical-align:top\"><taCHOICE01></td></tr>"
    u"<tr class=\"style4\"><td colspan=\"2\" style=\"text-align:left;vertical-align:top\"><taCHOICE02></td></tr>"
    u"<tr class=\"style4\"><td colspan=\"2\" style=\"text-align:left;vertical-align:top\"><taCHOICE03></td></tr>"
    u"<tr class=\"style4\"><td colspan=\"2\" style=\"text-align:left;vertical-align:top\"><taCHOICE04></td></tr>"
    u"<tr class=\"style4\"><td colspan=\"2\" style=\"text-align:left;vertical-align:top\"><taCHOICE05></td></tr>";

QString optionPrefix(int choice)
{
    return QStringLiteral("<option value=\"%1\">").arg(choice);
}

QString radioPrefix(int choice)
{
    // Only the first choice starts selected.
    return QStringLiteral("<input type=\"radio\" name=\"choice\" value=\"%1\"%2>&nbsp;")
        .arg(choice)
        .arg(choice == 1 ? QStringLiteral(" checked") : QString());
}

// With display {"Gold. Tips", "", "", "", ""}, only <taCHOICE01> is replaced, by the prefix for 1
// plus the formatted text. The four later tokens stay in the markup returned.
QString fillFrame(QStringView frame, const QString& wording, const std::array<QString, 5>& display,
                  QString (*prefix)(int), QString (*format)(const QString&))
{
    QString markup = frame.toString();
    replaceToken(markup, kWordingToken, wording.trimmed());
    for (int n = 0; n < 5; ++n) {
        const QString text = display[n].trimmed();
        if (!text.isEmpty())
            replaceToken(markup, kChoiceTokens[n], prefix(n + 1) + format(text));
    }
    return markup;
}

} // namespace

QString DropDownChoices(const QString& wording, const std::array<QString, 5>& display)
{
    return fillFrame(kDropDownFrame, wording, display, optionPrefix, FormatDropDownText);
}

QString RadioButtonChoices(const QString& wording, const std::array<QString, 5>& display)
{
    return fillFrame(kRadioFrame, wording, display, radioPrefix, FormatRadioText);
}

QString ChoicesWithoutScripts(bool radioButtons, const QString& wording,
                              const std::array<QString, 5>& display)
{
    QString list;
    // Numbers follow each text's position, as in fillFrame: with the second text empty, the third
    // is still posted as value 3.
    for (int n = 0; n < 5; ++n) {
        const QString text = display[n].trimmed();
        if (text.isEmpty())
            continue;
        if (radioButtons)
            list += QStringLiteral("<label class=\"tdo-choice\">") + radioPrefix(n + 1) +
                    FormatRadioText(text) + QStringLiteral("</label>");
        else
            list += optionPrefix(n + 1) + FormatDropDownText(text) + QStringLiteral("</option>");
    }
    // The two-argument arg fills %1 and %2 in one pass, so a "%2" typed into the wording is not
    // replaced by the list.
    const QString copy =
        radioButtons
            ? QStringLiteral("<div role=\"radiogroup\" aria-labelledby=\"tdo-choices-question\">"
                             "<div id=\"tdo-choices-question\" style=\"text-align:center\">%1"
                             "</div>%2</div>")
                  .arg(wording.trimmed(), list)
            : QStringLiteral("<div style=\"text-align:center\"><label for=\"tdo-choice-copy\" "
                             "class=\"tdo-choice-question\">%1</label><br>"
                             "<select id=\"tdo-choice-copy\" name=\"choice\">%2</select></div>")
                  .arg(wording.trimmed(), list);
    // With scripts on, the <noscript> shows nothing and the cell has no padding to show. The
    // scripts' own <noscript> in the head hides the scripted list.
    return QStringLiteral("<tbody class=\"tdo-choices-without-scripts\"><tr class=\"style4\">"
                          "<td colspan=\"2\" style=\"padding:0\"><noscript>"
                          "<div style=\"padding:6px 4px\">%1</div></noscript></td></tr></tbody>")
        .arg(copy);
}

QString withoutUnfilledChoices(const QString& markup)
{
    QString out = markup;
    // The whole-row pattern goes first. If the bare token went first, an empty radio row would
    // remain that the pattern no longer matches. The drop-down frame has no such rows, so only the
    // bare removal acts there.
    for (const QStringView token : kChoiceTokens) {
        // A radio list's row that holds nothing but the token goes whole.
        replaceToken(out,
                     QStringLiteral("<tr class=\"style4\"><td colspan=\"2\" "
                                    "style=\"text-align:left;vertical-align:top\">") +
                         token.toString() + QStringLiteral("</td></tr>"),
                     QString());
        replaceToken(out, token, QString());
    }
    return out;
}

QString FormatDropDownText(const QString& text)
{
    // Any full stop counts, and the rest of the text is dropped: "Gold. Weekly tips" shows
    // "Gold.", and "3.5 stars" shows "3.". A text with no full stop shows whole.
    const qsizetype stop = text.indexOf(QLatin1Char('.'));
    return stop < 0 ? text : text.left(stop + 1);
}

QString FormatRadioText(const QString& text)
{
    const qsizetype stop = text.indexOf(QLatin1Char('.'));
    if (stop < 0)
        return QStringLiteral("<b>") + text + QStringLiteral("</b>");
    // "Gold. Weekly tips" becomes "<b>Gold.</b><br>Weekly tips". A text whose only full stop ends
    // it gets a <br> with nothing after it.
    return QStringLiteral("<b>") + text.left(stop + 1) + QStringLiteral("</b><br>") +
           text.mid(stop + 1).trimmed();
}

} // namespace generator
