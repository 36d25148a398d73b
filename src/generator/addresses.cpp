#include "generator/addresses.h"

#include "generator/generation.h"

#include <QRegularExpression>

namespace generator {

namespace {

// The local part and domain an address may have: a dot-atom or quoted local part of at most 64
// characters, and a domain of letters, digits and hyphens in dotted labels ending in a name
// that starts with a letter, or an address literal in brackets.
const QString kAddressPattern = QStringLiteral(
    R"re(^(?!(?:(?:\x22?\x5C[\x00-\x7E]\x22?)|(?:\x22?[^\x5C\x22]\x22?)){255,}))re"
    R"re((?!(?:(?:\x22?\x5C[\x00-\x7E]\x22?)|(?:\x22?[^\x5C\x22]\x22?)){65,}@))re"
    R"re((?:(?:[\x21\x23-\x27\x2A\x2B\x2D\x2F-\x39\x3D\x3F\x5E-\x7E]+))re"
    R"re(|(?:\x22(?:[\x01-\x08\x0B\x0C\x0E-\x1F\x21\x23-\x5B\x5D-\x7F]|(?:\x5C[\x00-\x7F]))*\x22)))re"
    R"re((?:\.(?:(?:[\x21\x23-\x27\x2A\x2B\x2D\x2F-\x39\x3D\x3F\x5E-\x7E]+))re"
    R"re(|(?:\x22(?:[\x01-\x08\x0B\x0C\x0E-\x1F\x21\x23-\x5B\x5D-\x7F]|(?:\x5C[\x00-\x7F]))*\x22)))*@(?:(?:(?!.*[^.]{64,}))re"
    R"re((?:(?:(?:xn--)?[a-z0-9]+(?:-+[a-z0-9]+)*\.){1,126}){1,}(?:(?:[a-z][a-z0-9]*))re"
    R"re(|(?:(?:xn--)[a-z0-9]+))(?:-+[a-z0-9]+)*))re"
    R"re(|(?:\[(?:(?:IPv6:(?:(?:[a-f0-9]{1,4}(?::[a-f0-9]{1,4}){7}))re"
    R"re(|(?:(?!(?:.*[a-f0-9][:\]]){7,}))re"
    R"re((?:[a-f0-9]{1,4}(?::[a-f0-9]{1,4}){0,5})?::(?:[a-f0-9]{1,4}(?::[a-f0-9]{1,4}){0,5})?))))re"
    R"re(|(?:(?:IPv6:(?:(?:[a-f0-9]{1,4}(?::[a-f0-9]{1,4}){5}:))re"
    R"re(|(?:(?!(?:.*[a-f0-9]:){5,}))re"
    R"re((?:[a-f0-9]{1,4}(?::[a-f0-9]{1,4}){0,3})?::(?:[a-f0-9]{1,4}(?::[a-f0-9]{1,4}){0,3}:)?)))?(?:(?:25[0-5]))re"
    R"re(|(?:2[0-4][0-9])|(?:1[0-9]{2})|(?:[1-9]?[0-9]))(?:\.(?:(?:25[0-5]))re"
    R"re(|(?:2[0-4][0-9])|(?:1[0-9]{2})|(?:[1-9]?[0-9]))){3}))\]))$)re");

constexpr qsizetype kMaxAddressBytes = 254;

// C0 and C1 controls, DEL, line and paragraph separators and text-direction overrides, which
// the script refuses in any value.
bool hasControls(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u <= 0x1f || (u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029 ||
            (u >= 0x202a && u <= 0x202e) || (u >= 0x2066 && u <= 0x2069))
            return true;
    }
    return false;
}

QString refusal(const QString& field, const QString& value, const QString& why)
{
    return QStringLiteral("%1 \"%2\" is not an e-mail address the sign-up page can use: %3 "
                          "Please correct it and generate again; nothing was written.")
        .arg(field, value, why);
}

// Why the value is not one address, in words the owner can act on.
QString reason(const QString& value)
{
    if (value.contains(QLatin1Char(',')) || value.contains(QLatin1Char(';')) ||
        value.contains(QLatin1Char(' ')))
        return QStringLiteral("give exactly one address, without names, commas or spaces.");
    if (hasControls(value))
        return QStringLiteral("it holds a line break or another invisible character.");
    if (value.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
        return QStringLiteral("give the address alone, without \"mailto:\".");
    return QStringLiteral("give one address in the form name@example.com.");
}

} // namespace

bool isSignupAddress(const QString& address)
{
    static const QRegularExpression pattern(kAddressPattern,
                                            QRegularExpression::CaseInsensitiveOption);
    return !address.isEmpty() && address.toUtf8().size() <= kMaxAddressBytes &&
           !hasControls(address) && pattern.match(address).hasMatch();
}

QString addressRefusal(const PageValues& values)
{
    // Trimmed, as the sign-up script receives them.
    const QString ar = values.arAddress.trimmed();
    if (!isSignupAddress(ar))
        return ar.isEmpty()
                   ? QStringLiteral("The AR Email Address (step 1) is empty: the sign-up "
                                    "page needs one address to send each sign-up to. "
                                    "Please enter it and generate again; nothing was "
                                    "written.")
                   : refusal(QStringLiteral("The AR Email Address (step 1)"), ar, reason(ar));
    for (std::size_t n = 0; n < values.choiceAR.size(); ++n) {
        const QString address = values.choiceAR[n].trimmed();
        if (!address.isEmpty() && !isSignupAddress(address))
            return refusal(
                QStringLiteral("The autoresponder address of choice %1 (step 2)").arg(n + 1),
                address, reason(address));
    }
    const QString copyTo = values.copyTo.trimmed();
    if (!copyTo.isEmpty() && !isSignupAddress(copyTo))
        return refusal(QStringLiteral("The \"Copy each sign-up to\" address (step 1)"), copyTo,
                       reason(copyTo));
    return QString();
}

} // namespace generator
