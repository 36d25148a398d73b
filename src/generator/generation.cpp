#include "generator/generation.h"

#include "generator/addresses.h"
#include "generator/catalogue.h"
#include "generator/choices.h"
#include "generator/fileops.h"
#include "generator/htmlpage.h"
#include "generator/pagehead.h"
#include "generator/sitestaging.h"
#include "generator/siteurls.h"
#include "generator/tokens.h"
#include "platform/desktop.h"
#include "platform/paths.h"
#include "platform/textfile.h"
#include "stats/pagestats.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <memory>

namespace generator {

namespace {

using platform::TextEncoding;
using platform::Unrepresentable;

const QString kNoResourceFolder = QStringLiteral(
    "The folder 'tautils' can not be found. You may need to reinstall the application.");
const QString kResourceFolderRefused = QStringLiteral(
    "You can NOT save the generated files into that folder. That folder is for Tandeo program "
    "files only. Please choose another.");
const QString kOverwriteQuestion =
    QStringLiteral("Do you want to overwrite the existing files in that folder?");
const QString kTemplateNotFound = QStringLiteral(
    "Sorry, the HTML template you chose could not be found. Please make a different choice.");
const QString kNothingWritten = QStringLiteral(" Nothing was written.");
const QString kPartlyPlaced = QStringLiteral(
    " Some files of the folder are new and some old, each one whole; Generate Code into the same "
    "folder completes the new site.");
const QString kFolderBusy = QStringLiteral(
    "Another Generate Code is writing into that folder. Please wait until it has finished, then "
    "try again.");
const QString kNoCatalogue = QStringLiteral(
    "There is no template to make the page from: the template catalogue \"%1\" is missing or "
    "could not be read. You may need to reinstall the application.");
const QString kNoFormToken = QStringLiteral(
    "The HTML template you chose has no place for the sign-up form (the token <taOPTIN FORM>), "
    "so the page would collect no subscribers. Please make a different choice.");

const QString kAudioTag = QStringLiteral("<script src=\"tdoaudio.js\"></script>");
const QString kAudioFiles[] = {QStringLiteral("tdo_greeting.swf"),
                               QStringLiteral("greeting.mp3 (you have to supply this yourself)")};

// The audio file list, one name a line, in the line-ending style of the notes it goes into.
QString audioFileList(const QString& notes)
{
    const QString lineEnd = notes.contains(QLatin1String("\r\n")) ? QStringLiteral("\r\n")
                            : notes.contains(QLatin1Char('\n'))   ? QStringLiteral("\n")
                                                                  : QStringLiteral("\r");
    return kAudioFiles[0] + lineEnd + kAudioFiles[1];
}

// A fresh secret for the sign-up script to sign its form tokens with: 32 random bytes as hex.
QString signingSecret()
{
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()),
                                          bytes.size() / int(sizeof(quint32)));
    return QString::fromLatin1(bytes.toHex());
}

// The signing secret of the sign-up script an earlier generation left in the folder, so that a
// page opened before the site is published anew still signs up; empty when there is none.
QString earlierSigningSecret(const QString& folder)
{
    QFile script(QDir(folder).filePath(QStringLiteral("lgsignup.php")));
    if (!QFileInfo(script).isFile() || script.size() > 1024 * 1024 ||
        !script.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray bytes = script.readAll();
    const qsizetype at = bytes.indexOf("\nSECRET|");
    if (at < 0)
        return QString();
    const qsizetype end = bytes.indexOf('\n', at + 1);
    const QByteArray line = bytes.mid(at + 8, end < 0 ? -1 : end - (at + 8)).trimmed();
    const QString secret = QString::fromLatin1(QByteArray::fromBase64(line));
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    return hex.match(secret).hasMatch() ? secret : QString();
}

// The page's tokens filled in after the addresses, in their order: a token typed into an
// address is still filled in, with the owner's wording (which may hold markup, as it does
// wherever it goes).
const QStringView kTokensAfterAddresses[] = {
    u"<taHEADLINE>",        u"<taOPTIN WORDING>", u"<taBODY>",
    u"<taBULLETS>",         u"<taSUBMIT BUTTON>", u"<taTESTIMONIAL>",
    u"<taPRIVACY CONSENT>", u"<taCHOICES>",       u"<taCHOICES WITHOUT SCRIPTS>"};

// A value that is no markup (an address), as it may stand anywhere in a page: as text, in an
// attribute quoted either way, or in a comment, script or style, none of which it can leave.
// An address as it should be holds none of these characters and goes in unchanged. The tokens
// `kept` stay as they are, for the later substitutions.
QString pageText(const QString& value, QList<QStringView> kept)
{
    for (QStringView token : kTokensAfterAddresses)
        kept.append(token);
    // Where each kept token next occurs; each search goes on from where the last one ended.
    QList<qsizetype> nextAt;
    for (QStringView token : kept)
        nextAt.append(value.indexOf(token, 0, Qt::CaseInsensitive));
    QString text;
    text.reserve(value.size());
    qsizetype at = 0;
    while (at < value.size()) {
        qsizetype token = -1;
        for (qsizetype n = 0; n < kept.size(); ++n) {
            if (nextAt[n] >= 0 && nextAt[n] < at)
                nextAt[n] = value.indexOf(kept[n], at, Qt::CaseInsensitive);
            if (nextAt[n] >= 0 && (token < 0 || nextAt[n] < nextAt[token]))
                token = n;
        }
        const qsizetype end = token < 0 ? value.size() : nextAt[token];
        for (const QChar c : QStringView(value).mid(at, end - at)) {
            switch (c.unicode()) {
            case u'&':
                text += QLatin1String("&amp;");
                break;
            case u'<':
                text += QLatin1String("&lt;");
                break;
            case u'>':
                text += QLatin1String("&gt;");
                break;
            case u'"':
                text += QLatin1String("&quot;");
                break;
            case u'\'':
                text += QLatin1String("&#39;");
                break;
            default:
                text += c;
            }
        }
        if (token < 0)
            break;
        text += QStringView(value).mid(end, kept[token].size());
        at = end + kept[token].size();
    }
    return text;
}

// The line under the form that links the owner's privacy policy; nothing without one.
QString privacyConsent(const QString& url)
{
    if (url.isEmpty())
        return QString();
    return QStringLiteral("<tr class=\"style4\"><td colspan=\"2\" class=\"tdo-consent\">By signing "
                          "up you accept our <a href=\"%1\">privacy policy</a>.</td></tr>")
        .arg(url.toHtmlEscaped());
}

// Where the page's headline goes. With a second headline for the split test, each place in the
// page's text gets both headlines, each in an element the page's script can find, stacked in
// one place: that place is as large as the larger of the two from the first paint on, so the
// page does not move when the script shows the visitor's. The second one shows nothing until
// the script shows it, also in browsers that run no scripts.
// Where markup cannot stand (inside a tag, or in a <title>, <textarea>, <script> or <style>,
// whose text is not markup), the headline goes in as it is.
void replaceHeadlineToken(QString& page, const QString& headline, const QString& headlineB)
{
    if (headlineB.isEmpty()) {
        replaceToken(page, u"<taHEADLINE>", headline);
        return;
    }
    const QString marked =
        QStringLiteral("<span class=\"tdo-headlines\" style=\"display:inline-grid\">"
                       "<span class=\"tdo-headline\" style=\"grid-area:1/1\">%1</span>"
                       "<span class=\"tdo-headline-b\" style=\"grid-area:1/1;visibility:hidden\">"
                       "%2</span></span>")
            .arg(headline, headlineB);
    // Whether the text before a place ends inside an element whose text is not markup: its
    // last start tag is not followed by its end tag.
    const auto inRawText = [](QStringView before) {
        for (QLatin1StringView name : {QLatin1StringView("title"), QLatin1StringView("textarea"),
                                       QLatin1StringView("script"), QLatin1StringView("style")}) {
            const QString start = QLatin1Char('<') + name;
            // "<titles" or "<script-x" starts another element.
            const auto startTag = [&](qsizetype at) {
                const qsizetype next = at + start.size();
                return at >= 0 && (next == before.size() ||
                                   !(before[next].isLetterOrNumber() || before[next] == u'-'));
            };
            qsizetype at = before.lastIndexOf(start, -1, Qt::CaseInsensitive);
            while (at > 0 && !startTag(at))
                at = before.lastIndexOf(start, at - 1, Qt::CaseInsensitive);
            const QString end = QLatin1StringView("</") + name;
            if (startTag(at) && !before.mid(at).contains(end, Qt::CaseInsensitive))
                return true;
        }
        return false;
    };
    QString out;
    qsizetype from = 0;
    const QStringView token = u"<taHEADLINE>";
    for (;;) {
        const qsizetype at = page.indexOf(token, from, Qt::CaseInsensitive);
        if (at < 0)
            break;
        const QStringView before = QStringView(page).left(at);
        const bool inTag = before.lastIndexOf(u'<') > before.lastIndexOf(u'>');
        out += before.mid(from);
        out += (inTag || inRawText(before)) ? headline : marked;
        from = at + token.size();
    }
    out += QStringView(page).mid(from);
    page = out;
}

// The files whose presence means an earlier generation wrote into the folder, in the order
// they are looked for.
const QStringList kEarlierFiles = {QStringLiteral("tandeo.js"), QStringLiteral("tandeolg.js"),
                                   QStringLiteral("lgsignup.php"),
                                   QStringLiteral("READ-ME-NOW.txt")};

// Whether two paths name the same folder, also through a link or another spelling.
bool sameFolder(const QString& a, const QString& b)
{
    const auto canonical = [](const QString& path) {
        const QFileInfo info(path);
        const QString resolved = info.canonicalFilePath();
        return resolved.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : resolved;
    };
#if defined(Q_OS_WIN) || defined(Q_OS_DARWIN)
    constexpr Qt::CaseSensitivity fileNameCase = Qt::CaseInsensitive;
#else
    constexpr Qt::CaseSensitivity fileNameCase = Qt::CaseSensitive;
#endif
    return canonical(a).compare(canonical(b), fileNameCase) == 0;
}

QString bulletsMarkup(const QStringList& rows)
{
    QString markup = QStringLiteral("<ul>");
    for (const QString& row : rows)
        if (!row.trimmed().isEmpty())
            markup += QStringLiteral("<li>") + row + QStringLiteral("</li>\r");
    return markup + QStringLiteral("</ul>");
}

// The values of tokens replaced one after another in a text, each as it stands once every
// replacement is done: a value put in by one replacement is searched by every later one.
QStringList finalValues(const QList<std::pair<QString, QString>>& replacements)
{
    QStringList values;
    for (qsizetype i = 0; i < replacements.size(); ++i) {
        QString value = replacements[i].second;
        for (qsizetype later = i + 1; later < replacements.size(); ++later)
            replaceToken(value, replacements[later].first, replacements[later].second);
        values << value;
    }
    return values;
}

// A setting of the sign-up script as it stands on its line: the UTF-8 bytes in Base64, which
// no character of the value can break (a line break, a quote, a "|").
QString signupSetting(const QString& value)
{
    return QString::fromLatin1(value.toUtf8().toBase64());
}

// The rules the site's .htaccess carries, between their markers: compression, and how long
// browsers keep the images, scripts and styles. Each part works only where the server has its
// module; a server that reads no .htaccess serves the site as before. Only directives of the
// FileInfo override are used, the one hosts that read .htaccess at all allow.
const QString kRulesBegin = QStringLiteral("# BEGIN Tandeo");
const QString kRulesEnd = QStringLiteral("# END Tandeo");
const QString kRules = QStringLiteral(
    "# BEGIN Tandeo\n"
    "# Written by Tandeo with the site: Generate Code writes this block anew and keeps the rest\n"
    "# of the file as it is.\n"
    "<IfModule mod_deflate.c>\n"
    "  <IfModule mod_filter.c>\n"
    "    AddOutputFilterByType DEFLATE text/html text/plain text/css text/javascript "
    "application/javascript image/svg+xml\n"
    "  </IfModule>\n"
    "</IfModule>\n"
    "<IfModule mod_headers.c>\n"
    "  <FilesMatch \"\\.(png|jpe?g|gif|webp|svg|ico)$\">\n"
    "    Header set Cache-Control \"public, max-age=604800\"\n"
    "  </FilesMatch>\n"
    "  <FilesMatch \"\\.(js|css)$\">\n"
    "    Header set Cache-Control \"public, max-age=86400\"\n"
    "  </FilesMatch>\n"
    "</IfModule>\n"
    "# END Tandeo\n");

// The largest .htaccess of the owner's that the site's rules are added to.
constexpr qint64 kLargestRules = 1024 * 1024;

// The folder's .htaccess with the site's rules in it: an earlier block of them replaced, else
// the block added at the end; everything else in the file stays as it was.
QString withSiteRules(const QString& existing)
{
    const qsizetype begin = existing.indexOf(kRulesBegin);
    const qsizetype end = begin < 0 ? -1 : existing.indexOf(kRulesEnd, begin);
    if (begin >= 0 && end >= 0) {
        qsizetype after = end + kRulesEnd.size();
        if (existing.mid(after, 2) == QLatin1StringView("\r\n"))
            after += 2;
        else if (after < existing.size() && existing[after] == u'\n')
            ++after;
        return existing.left(begin) + kRules + existing.mid(after);
    }
    if (existing.isEmpty())
        return kRules;
    return existing +
           (existing.endsWith(QLatin1Char('\n')) ? QStringLiteral("\n") : QStringLiteral("\n\n")) +
           kRules;
}

// One file of the site, ready to be written.
struct SiteFile {
    QString name;
    QString text; // as it will stand in the file
    TextEncoding encoding;
    Unrepresentable fallback = Unrepresentable::CharacterReference;
};

// One run of "Generate Code": everything is read and built first, so that a missing or broken
// input stops it before anything is written; then the site is written whole beside the output
// folder and put in place. A failing read or write throws platform::TextFileError.
class Generation {
public:
    Generation(const PageValues& values, const QString& resourceFolder, GenerationResult& result)
        : v(values), resources(resourceFolder), output(result.dest), result(result)
    {
    }

    // Reads the inputs and builds the site in memory. False when a message stopped it.
    bool prepare(platform::Desktop& desktop);
    // Writes the site built; over an earlier site when overwriting.
    void write(bool overwriting);

private:
    QString resource(const QString& name) const { return resources.filePath(name); }
    QString readResource(const QString& name) const { return LoadText(resource(name)); }
    // Adds a file of the site and returns its text as it will stand in the file.
    QString add(const QString& name, const QString& text,
                const TextEncoding& encoding = TextEncoding::windows1252(),
                Unrepresentable fallback = Unrepresentable::CharacterReference)
    {
        const SiteFile file{name, platform::representable(text, encoding, fallback), encoding,
                            fallback};
        files << file;
        return file.text;
    }
    // The page and the script fragments that go into it are written in ASCII, which every
    // charset a server may announce reads alike: the owner's words read the same whatever
    // the server says.
    QString addMarkup(const QString& name, const QString& text,
                      const TextEncoding& encoding = TextEncoding::windows1252())
    {
        return add(name, asciiMarkup(text), encoding);
    }
    void stageImages(SiteStaging& staging, bool overwriting);
    bool fromATemplate(const QString& img, const QByteArray& file) const;

    const PageValues& v;
    QDir resources;
    QDir output;
    GenerationResult& result;
    QList<SiteFile> files;
    QString images; // the template's image folder, empty when it has none
    bool audio = false;
};

bool Generation::prepare(platform::Desktop& desktop)
{
    const QString thanksURL = v.thanksChecked ? v.thanksURL.trimmed() : v.salesLetterURL.trimmed();
    const QString domain = v.domain.trimmed();
    // The page fills in "[DOMAIN]" after the scripts are in it; a value inside a script gets it
    // first, so that the value is escaped as a whole and the scripts on their own (as Insert
    // Code uses them) are filled in too.
    QString salutation = v.salutation.trimmed();
    replaceToken(salutation, u"[DOMAIN]", domain);
    QString salesLetterURL = v.salesLetterURL.trimmed();
    replaceToken(salesLetterURL, u"[DEFAULT SALUTATION]", v.salutation.trimmed());
    replaceToken(salesLetterURL, u"[DOMAIN]", domain);

    // The template first: without a usable one there is no site.
    QString templateId = templateIdentifier(v.templateRowTag);
    platform::TextFile pageFile;
    if (v.templateRowText.compare(kBrowseRow, Qt::CaseInsensitive) != 0) {
        if (templateId.isEmpty()) {
            desktop.showMessage(kNoCatalogue.arg(
                QDir::toNativeSeparators(resource(QStringLiteral("templates.xml")))));
            return false;
        }
        pageFile = readHtmlFile(resource(QStringLiteral("templates/%1.html").arg(templateId)));
    } else {
        if (templateId.isEmpty() || !QFileInfo::exists(templateId)) {
            desktop.showMessage(kTemplateNotFound);
            return false;
        }
        pageFile = readHtmlFile(templateId);
        templateId = QFileInfo(templateId).fileName().section(QLatin1Char('.'), 0, 0);
    }
    if (countToken(pageFile.text, u"<taOPTIN FORM>") == 0) {
        desktop.showMessage(kNoFormToken);
        return false;
    }

    QString tandeo = readResource(QStringLiteral("tandeo.js"));
    replaceScriptToken(tandeo, u"[DEFAULT SALUTATION]", salutation);
    const QString tandeoWritten = addMarkup(QStringLiteral("tandeo.js"), tandeo);

    QString tandeolg = readResource(QStringLiteral("tandeolg.js"));
    replaceScriptToken(tandeolg, u"[SALES LETTER URL]", salesLetterURL);
    replaceScriptToken(tandeolg, u"[DEFAULT SALUTATION]", salutation);
    const QString tandeolgWritten = addMarkup(QStringLiteral("tandeolg.js"), tandeolg);
    // The split test's script (in the page only), before the script whose request brings the
    // visitor's headline.
    const QString headlineScript = v.headlineB.trimmed().isEmpty()
                                       ? QString()
                                       : readResource(QStringLiteral("tdoheadline.js"));

    // The sign-up script's settings, each filled in as far as the later ones reach, then
    // encoded for its line.
    QList<std::pair<QString, QString>> settings;
    for (int n = 0; n < 5; ++n)
        settings.append({QStringLiteral("[CHOICE0%1]").arg(n + 1), v.choiceURL[n].trimmed()});
    for (int n = 0; n < 5; ++n)
        settings.append({QStringLiteral("[AR0%1]").arg(n + 1), v.choiceAR[n].trimmed()});
    settings.append({QStringLiteral("[AR EMAIL ADDRESS]"), v.arAddress.trimmed()});
    settings.append({QStringLiteral("[THANKS URL]"), thanksURL});
    settings.append({QStringLiteral("[DOMAIN]"), domain});
    const QString keptSecret = earlierSigningSecret(output.path());
    settings.append(
        {QStringLiteral("[SIGNING SECRET]"), keptSecret.isEmpty() ? signingSecret() : keptSecret});
    settings.append({QStringLiteral("[COPY TO]"), v.copyTo.trimmed()});
    // Whether the page offers choices: a sales-letter page's script ignores a posted one.
    settings.append(
        {QStringLiteral("[CHOICES MODE]"), v.choicesMode ? QStringLiteral("1") : QString()});
    // Whether the page has a second headline, and which two it tests: the script shows each
    // visitor one of the two, and begins a new test when the pair changes.
    settings.append(
        {QStringLiteral("[SPLIT TEST]"),
         v.headlineB.trimmed().isEmpty()
             ? QString()
             : stats::headlinesFingerprint(v.headline.trimmed(), v.headlineB.trimmed())});
    const QStringList settingValues = finalValues(settings);
    QString signup = readResource(QStringLiteral("lgsignup.php"));
    for (qsizetype n = 0; n < settings.size(); ++n)
        replaceToken(signup, settings[n].first, signupSetting(settingValues[n]));
    add(QStringLiteral("lgsignup.php"), signup);
    // The store that writes the sign-up script's data files, which the script includes.
    add(QStringLiteral("tdostore.php"), readResource(QStringLiteral("tdostore.php")));

    QString audioTag;
    if (v.audio > 0) {
        QString audioScript = readResource(QStringLiteral("tdoaudio.js"));
        replaceToken(audioScript, u"[AUTOPLAY]", QString::number(v.audio - 1));
        add(QStringLiteral("tdoaudio.js"), asciiScript(audioScript));
        audioTag = kAudioTag;
        audio = true;
        // The player is copied at the end; it must be there before anything is written.
        const QFileInfo player(resource(QStringLiteral("tdo_greeting.swf")));
        if (!player.isFile())
            throw platform::TextFileError(platform::TextFileError::Operation::Read,
                                          player.filePath(),
                                          QStringLiteral("the file does not exist"));
    }

    const QString bullets = bulletsMarkup(v.bullets);

    QString page = pageFile.text;
    // The page keeps the charset its template stands in: a byte order mark first, then what its
    // head declares, else Windows-1252.
    TextEncoding pageEncoding = pageFile.encoding;
    if (!pageEncoding.byteOrderMark) {
        pageEncoding = declaredEncoding(page);
        if (pageEncoding.name.isEmpty())
            pageEncoding = TextEncoding::windows1252();
    }

    replaceToken(page, u"<taOPTIN FORM>", readResource(QStringLiteral("optinForm.html")));

    const QString scripts = tandeoWritten + headlineScript + tandeolgWritten;
    replaceToken(page, u"[JAVASCRIPT]", scripts);
    replaceToken(page, u"<taJAVASCRIPT>", scripts);

    replaceToken(page, u"<taAUDIO>", audioTag);
    replaceToken(page, u"<taPRODUCT NAME>", v.productName.trimmed());
    // The owner's wording may hold markup; the addresses hold none and never become any.
    replaceToken(page, u"<taSALES LETTER URL>", pageText(v.choiceURL[1].trimmed(), {u"[DOMAIN]"}));
    replaceToken(page, u"[DOMAIN]", pageText(domain, {}));
    replaceHeadlineToken(page, v.headline.trimmed(), v.headlineB.trimmed());
    replaceToken(page, u"<taOPTIN WORDING>", v.optin.trimmed());
    replaceToken(page, u"<taBODY>", v.body.trimmed());
    replaceToken(page, u"<taBULLETS>", bullets);
    replaceToken(page, u"<taSUBMIT BUTTON>", v.submit.trimmed());
    replaceToken(page, u"<taTESTIMONIAL>", v.testimonial.trimmed());
    replaceToken(page, u"<taPRIVACY CONSENT>", privacyConsent(v.privacyURL.trimmed()));

    if (v.choicesMode) {
        const QString choices = v.choiceFormat == 0
                                    ? DropDownChoices(v.choiceWording, v.display)
                                    : RadioButtonChoices(v.choiceWording, v.display);
        replaceToken(page, u"<taCHOICES>", withoutUnfilledChoices(choices));
        // After the list itself: a token typed into a choice lands in the hidden list only.
        replaceToken(page, u"<taCHOICES WITHOUT SCRIPTS>",
                     ChoicesWithoutScripts(v.choiceFormat != 0, v.choiceWording, v.display));
    } else {
        // A sales-letter page offers no choice: neither list leaves a placeholder behind.
        replaceToken(page, u"<taCHOICES>", QString());
        replaceToken(page, u"<taCHOICES WITHOUT SCRIPTS>", QString());
    }
    const QString templateImages = resource(QStringLiteral("templates/%1-img").arg(templateId));
    if (QFileInfo(templateImages).isDir())
        images = templateImages;
    addHeadTags(page, v, images);
    addMarkup(QStringLiteral("index.html"), page, pageEncoding);

    // The server's rules for the site, in the owner's .htaccess if the folder has one. Its bytes
    // are kept as they are: read and written as Latin-1, which holds any byte.
    const TextEncoding bytes{QByteArrayLiteral("ISO-8859-1"), false};
    QString rules;
    const QFileInfo htaccess(output.filePath(QStringLiteral(".htaccess")));
    if (htaccess.isFile()) {
        // No server's rules come near this size; a file this large is read for nothing.
        if (htaccess.size() > kLargestRules)
            throw platform::TextFileError(
                platform::TextFileError::Operation::Read, htaccess.filePath(),
                QStringLiteral("it is larger than 1 MB, more than any web server's rules"));
        rules = QString::fromLatin1(platform::readFileBytes(htaccess.filePath()));
    }
    add(QStringLiteral(".htaccess"), withSiteRules(rules), bytes);

    QString notes = readResource(QStringLiteral("READ-ME-NOW.txt"));
    replaceToken(notes, u"[THANKS URL]", thanksURL);
    replaceToken(notes, u"[DOMAIN]", domain);
    replaceToken(notes, u"[AUDIO]", audioTag.isEmpty() ? QString() : audioFileList(notes));
    // The notes shown are the notes written: in Windows-1252 as long as it holds them, else in
    // UTF-8 with a byte order mark, which plain text editors recognise.
    const bool fitsWindows1252 =
        platform::representable(notes, TextEncoding::windows1252()) == notes;
    result.notes = add(QStringLiteral("READ-ME-NOW.txt"), notes,
                       fitsWindows1252 ? TextEncoding::windows1252()
                                       : TextEncoding{QByteArrayLiteral("UTF-8"), true});

    return true;
}

void Generation::write(bool overwriting)
{
    SiteStaging staging(output.path());
    try {
        for (const SiteFile& file : files)
            platform::writeTextFile(staging.filePath(file.name), file.text, file.encoding,
                                    file.fallback);
        if (audio)
            copyWhole(resource(QStringLiteral("tdo_greeting.swf")), staging.path());
        stageImages(staging, overwriting);
    } catch (const platform::TextFileError& error) {
        throw staging.asOutputError(error);
    }
    try {
        staging.commit();
    } catch (const PartlyPlacedError&) {
        throw;
    } catch (const platform::TextFileError& error) {
        throw staging.asOutputError(error);
    }
    for (const SiteFile& file : files)
        result.written << file.name;
}

// Whether a file of the site's img folder is one a template put there: the same bytes at the
// same place in one of the templates' image folders.
bool Generation::fromATemplate(const QString& img, const QByteArray& file) const
{
    QFile mine(QDir(img).filePath(QFile::decodeName(file)));
    if (QFileInfo(mine.fileName()).isSymLink() || !mine.open(QIODevice::ReadOnly))
        return false;
    // The owner's file is read only when a template's file of its name has its size: a large
    // photo or video of theirs is never read for nothing.
    QByteArray bytes;
    const QDir templates(resource(QStringLiteral("templates")));
    for (const QString& folder :
         templates.entryList({QStringLiteral("*-img")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile theirs(templates.filePath(folder + QLatin1Char('/') + QFile::decodeName(file)));
        if (!theirs.exists() || theirs.size() != mine.size())
            continue;
        if (bytes.isNull())
            bytes = mine.readAll();
        if (theirs.open(QIODevice::ReadOnly) && theirs.readAll() == bytes)
            return true;
    }
    return false;
}

void Generation::stageImages(SiteStaging& staging, bool overwriting)
{
    const QString img = output.filePath(QStringLiteral("img"));
    const QFileInfo imgInfo(img);
    const bool imgThere = imgInfo.exists() || imgInfo.isSymLink();
    if (!images.isEmpty()) {
        const QString copyName = QFileInfo(images).fileName();
        // A folder chosen inside the resource folder never has the template's own image folder
        // copied onto itself or renamed; an "img" of the user's own keeps the copy under its
        // name.
        if (sameFolder(output.filePath(copyName), images))
            return;
        copyWhole(images, staging.path());
        if (imgThere && !overwriting)
            return;
        if (!QDir().rename(staging.filePath(copyName), staging.filePath(QStringLiteral("img"))))
            throw platform::TextFileError(platform::TextFileError::Operation::Write,
                                          staging.filePath(QStringLiteral("img")),
                                          QStringLiteral("the folder could not be made"));
    }
    if (!overwriting || !imgThere)
        return;
    // Over an earlier site the earlier template's images go; the owner's own files in the
    // folder stay, unless the new template brings one of the same name.
    bool kept = false;
    if (imgInfo.isDir() && !imgInfo.isSymLink()) {
        for (const QByteArray& file : filesUnder(img)) {
            const QByteArray name = "img/" + file;
            if (fromATemplate(img, file) ||
                QFileInfo::exists(staging.filePath(QFile::decodeName(name))))
                continue;
            staging.keep(name);
            kept = true;
        }
    }
    if (images.isEmpty() && !kept)
        staging.removeOnCommit(QStringLiteral("img"));
}

} // namespace

QString outputFolderStart(const QString& lastOutputFolder, const QString& applicationFolder,
                          const QString& documentsFolder)
{
    for (const QString& folder : {lastOutputFolder, documentsFolder, QDir::homePath()}) {
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            continue;
        if (sameFolder(folder, applicationFolder) || platform::isResourceFolder(folder))
            continue;
        return QDir(folder).absolutePath();
    }
    return QDir::homePath();
}

GenerationResult generateSite(const PageValues& values, const QString& resourceFolder,
                              const QString& startFolder, platform::Desktop& desktop)
{
    GenerationResult result;
    if (!QFileInfo(resourceFolder).isDir()) {
        desktop.showMessage(kNoResourceFolder);
        result.outcome = GenerationResult::Outcome::Stopped;
        return result;
    }
    // An address the live page could not mail to is refused before anything is asked or
    // written: the page would take sign-ups and lose them.
    if (const QString refused = addressRefusal(values); !refused.isEmpty()) {
        desktop.showMessage(refused, platform::Icon::Caution);
        result.outcome = GenerationResult::Outcome::Stopped;
        return result;
    }

    platform::FileDialogRequest request;
    request.title = QStringLiteral("Save Opt-In Page");
    request.prompt = QStringLiteral("Choose a folder to hold the generated code.");
    request.actionCaption = QStringLiteral("Select");
    request.initialFolder = startFolder;
    result.dest = desktop.chooseFolder(request);
    if (result.dest.isEmpty()) {
        result.outcome = GenerationResult::Outcome::Cancelled;
        result.recordsDest = true;
        return result;
    }

    result.outcome = GenerationResult::Outcome::Stopped;
    if (platform::nameLostInDecoding(result.dest)) {
        desktop.showMessage(
            QStringLiteral("The folder \"%1\" cannot be used: %2.")
                .arg(QDir::toNativeSeparators(result.dest), platform::undecodableNameReason()),
            platform::Icon::Caution);
        return result;
    }
    // The folder in use and every other place a resource folder is found in are refused.
    if (sameFolder(result.dest, resourceFolder) || platform::isResourceFolder(result.dest)) {
        desktop.showMessage(kResourceFolderRefused);
        return result;
    }

    // Addresses the visitor would be sent to in vain: one warning for all, before anything in
    // the folder changes.
    const QList<DoubtfulUrl> doubtful = doubtfulUrls(values, result.dest);
    if (!doubtful.isEmpty() &&
        !desktop.askContinueCancel(doubtfulUrlsWarning(doubtful), platform::Icon::Caution))
        return result;

    // One run at a time in a folder; what an interrupted one left is settled first.
    const GenerationLock lock(result.dest);
    if (!lock.held()) {
        desktop.showMessage(kFolderBusy, platform::Icon::Caution);
        return result;
    }
    finishInterruptedGeneration(result.dest);

    const QDir output(result.dest);
    const bool earlierSite =
        std::any_of(kEarlierFiles.cbegin(), kEarlierFiles.cend(),
                    [&](const QString& name) { return QFileInfo::exists(output.filePath(name)); });
    if (earlierSite && !desktop.askYesNo(kOverwriteQuestion, platform::Icon::Question, true)) {
        result.recordsDest = true;
        return result;
    }

    Generation generation(values, resourceFolder, result);
    try {
        if (!generation.prepare(desktop))
            return result;
    } catch (const platform::TextFileError& error) {
        desktop.showMessage(failureMessage(error) + kNothingWritten, platform::Icon::Caution);
        result.outcome = GenerationResult::Outcome::Failed;
        return result;
    }
    try {
        generation.write(earlierSite);
    } catch (const PartlyPlacedError& error) {
        desktop.showMessage(failureMessage(error) + kPartlyPlaced, platform::Icon::Caution);
        result.outcome = GenerationResult::Outcome::Failed;
        return result;
    } catch (const platform::TextFileError& error) {
        desktop.showMessage(failureMessage(error) + kNothingWritten, platform::Icon::Caution);
        result.outcome = GenerationResult::Outcome::Failed;
        return result;
    }
    result.outcome = GenerationResult::Outcome::Completed;
    result.recordsDest = true;
    return result;
}

} // namespace generator
