// The page as the web reads it: its text in ASCII whatever charset a server names, and what
// its head tells search engines, link previews and browsers.

#include "apptest.h"

#include "generator/generation.h"
#include "generator/htmlpage.h"
#include "generator/pagehead.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using generator::PageValues;

// Checks generator's pure text functions: ASCII output per context, site address checks, page
// descriptions and the tags added to a page's head. Only headTags touches the disk, for image
// files.
class TestPageHead : public QObject {
    Q_OBJECT

private slots:
    void asciiMarkup_data();
    void asciiMarkup();
    void asciiScript();
    void siteAddress_data();
    void siteAddress();
    void descriptionFromWording_data();
    void descriptionFromWording();
    void headTags_data();
    void headTags();
};

// Rows give markup in and the ASCII text expected out.
void TestPageHead::asciiMarkup_data()
{
    QTest::addColumn<QString>("markup");
    QTest::addColumn<QString>("written");
    QTest::newRow("ASCII stays as it is")
        << QStringLiteral("<p class=\"x\">Plain &amp; simple</p>")
        << QStringLiteral("<p class=\"x\">Plain &amp; simple</p>");
    // Each character above U+007F in text becomes a hex character reference; existing entities
    // such as &amp; are left alone.
    QTest::newRow("text: a reference each")
        << QStringLiteral("<h1>Caf\u00E9 owners: se\u00F1or M\u00FCller\u2019s cr\u00E8me</h1>")
        << QStringLiteral("<h1>Caf&#xE9; owners: se&#xF1;or M&#xFC;ller&#x2019;s cr&#xE8;me</h1>");
    // A surrogate pair yields one reference to the whole code point, U+1F600 giving &#x1F600;, not
    // two.
    QTest::newRow("beyond 16 bits: one reference for the pair")
        << QStringLiteral("Hi \U0001F600!") << QStringLiteral("Hi &#x1F600;!");
    // A high surrogate with no low one after it becomes U+FFFD.
    QTest::newRow("half a pair is no character")
        << QStringLiteral("a") + QChar(0xD83D) + QStringLiteral("b") << QStringLiteral("a&#xFFFD;b");
    // Attribute values and comments get references just as text does.
    QTest::newRow("attribute values and comments")
        << QStringLiteral("<img alt=\"cr\u00E8me\"><!-- d\u00E9j\u00E0 -->")
        << QStringLiteral("<img alt=\"cr&#xE8;me\"><!-- d&#xE9;j&#xE0; -->");
    QTest::newRow("script: JavaScript escapes, also for a pair")
        << QStringLiteral("<script>var a = \"\u00E9\U0001F600\";</script>\u00E9")
        << QStringLiteral("<script>var a = \"\\u00E9\\uD83D\\uDE00\";</script>&#xE9;");
    // Tag names are matched in any case, and only the content between the tags is escaped as
    // script; the opening tag's attribute still gets a reference.
    QTest::newRow("script tag in capitals, with attributes that take references")
        << QStringLiteral("<SCRIPT title=\"\u00E9\">x='\u00E9'</Script>")
        << QStringLiteral("<SCRIPT title=\"&#xE9;\">x='\\u00E9'</Script>");
    // CSS escapes are padded to six hex digits, so the "a" after \0000E9, itself a hex digit, is
    // not read as part of the escape.
    QTest::newRow("style: CSS escapes of six digits")
        << QStringLiteral("<style>p::after{content:\"\u00E9a\U0001F600\"}</style>")
        << QStringLiteral("<style>p::after{content:\"\\0000E9a\\01F600\"}</style>");
    // Only whole element names start script or style handling.
    QTest::newRow("elements whose names only begin like script or style")
        << QStringLiteral("<scripts>\u00E9</scripts><styles>\u00E9</styles>")
        << QStringLiteral("<scripts>&#xE9;</scripts><styles>&#xE9;</styles>");
    // With no closing tag, everything to the end is escaped as script.
    QTest::newRow("a script never closed stays a script")
        << QStringLiteral("<script>\u00E9") << QStringLiteral("<script>\\u00E9");
}

void TestPageHead::asciiMarkup()
{
    QFETCH(QString, markup);
    QFETCH(QString, written);
    QCOMPARE(generator::asciiMarkup(markup), written);
}

// asciiScript treats the whole string as script, comments included; all-ASCII input comes back
// unchanged.
void TestPageHead::asciiScript()
{
    QCOMPARE(generator::asciiScript(QStringLiteral("var s = \"\u00E9\U0001F600\"; // caf\u00E9")),
             QStringLiteral("var s = \"\\u00E9\\uD83D\\uDE00\"; // caf\\u00E9"));
    QCOMPARE(generator::asciiScript(QStringLiteral("var s = 'x';")), QStringLiteral("var s = 'x';"));
}

// Rows give what the owner typed and the address expected, or an empty string for a rejected one.
void TestPageHead::siteAddress_data()
{
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("address");
    QTest::newRow("a domain") << QStringLiteral(" www.Example.com ")
                              << QStringLiteral("https://www.example.com/");
    // A given http scheme and path are kept as typed.
    QTest::newRow("with its scheme and a folder")
        << QStringLiteral("http://example.com/join/") << QStringLiteral("http://example.com/join/");
    QTest::newRow("with a port") << QStringLiteral("127.0.0.1:8080")
                                 << QStringLiteral("https://127.0.0.1:8080/");
    QTest::newRow("empty") << QString() << QString();
    // The rows from here on all give an empty address.
    QTest::newRow("no dot") << QStringLiteral("localhost") << QString();
    QTest::newRow("words") << QStringLiteral("my web site") << QString();
    QTest::newRow("another scheme") << QStringLiteral("javascript:alert(1)") << QString();
    QTest::newRow("a quote") << QStringLiteral("example.com/\"><script>") << QString();
}

void TestPageHead::siteAddress()
{
    QFETCH(QString, domain);
    QFETCH(QString, address);
    QCOMPARE(generator::siteAddress(domain), address);
}

// Rows give body, opt-in message and the description expected from them.
void TestPageHead::descriptionFromWording_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("optin");
    QTest::addColumn<QString>("description");
    // Tags are stripped, <br> and line breaks become spaces, entities are decoded and the ends are
    // trimmed.
    QTest::newRow("the body, as plain text")
        << QStringLiteral(" One <b>short</b> e-mail\na week,<br>no&nbsp;jargon &amp; no &#8220;gadgets&#x201D; ")
        << QStringLiteral("Join") << QStringLiteral("One short e-mail a week, no jargon & no \u201Cgadgets\u201D");
    // A body that is empty once tags are stripped falls back to the opt-in message.
    QTest::newRow("no body: the opt-in message")
        << QStringLiteral(" <br> ") << QStringLiteral("Join the list") << QStringLiteral("Join the list");
    // With neither, the headline is used with its tags stripped.
    QTest::newRow("nothing: the headline")
        << QString() << QString() << QStringLiteral("The Headline");
    // 40 words make 280 characters. Twenty-three words trimmed are 160 characters, and the
    // ellipsis would make 161, so 22 words (153) plus the ellipsis (154) are kept.
    const QString words = QStringLiteral("Garden ").repeated(40);
    QTest::newRow("long: cut at a word")
        << words << QString() << QStringLiteral("Garden ").repeated(22).trimmed() + QChar(0x2026);
    // The text is 202 UTF-16 units. Keeping 79 pairs would give 2+158+1 = 161, so 78 pairs give
    // 159, and the cut never splits a pair.
    QTest::newRow("long without spaces: never half a pair")
        << QStringLiteral("ab") + QStringLiteral("\U0001F600").repeated(100) << QString()
        << QStringLiteral("ab") + QStringLiteral("\U0001F600").repeated(78) + QChar(0x2026);
}

void TestPageHead::descriptionFromWording()
{
    QFETCH(QString, body);
    QFETCH(QString, optin);
    QFETCH(QString, description);
    PageValues values;
    values.productName = QStringLiteral("Product");
    values.headline = QStringLiteral("The <em>Headline</em>");
    values.body = body;
    values.optin = optin;
    const QString made = generator::descriptionFromWording(values);
    QCOMPARE(made, description);
    QVERIFY(made.size() <= 160);
    // The owner's own description wins, as typed.
    values.description = QStringLiteral(" Mine, <b>as typed</b> ");
    // pageDescription only trims the owner's text: its tags stay.
    QCOMPARE(generator::pageDescription(values), QStringLiteral("Mine, <b>as typed</b>"));
}

// Images are empty files created in a temporary folder; tags is a piece the changed page must
// contain.
void TestPageHead::headTags_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QStringList>("images"); // in the template's image folder
    QTest::addColumn<QString>("tags");       // what the head gets before its end
    // The og:title keeps its non-ASCII character, so addHeadTags does no ASCII conversion. The
    // headline's tags are stripped and its & is escaped again as &amp;.
    const QString common =
        "<meta name=\"description\" content=\"Grow &quot;more&quot; &lt;food&gt;\">\n"
        "<link rel=\"canonical\" href=\"https://example.com/\">\n"
        "<meta property=\"og:type\" content=\"website\">\n"
        "<meta property=\"og:title\" content=\"Caf\u00E9 &amp; garden\">\n"
        "<meta property=\"og:description\" content=\"Grow &quot;more&quot; &lt;food&gt;\">\n"
        "<meta property=\"og:url\" content=\"https://example.com/\">\n";
    // Without an image folder the card is a summary and the icon is an inline SVG data address;
    // the row compares only up to its start.
    QTest::newRow("no images: a summary card and our own icon")
        << QStringLiteral("<html><head><title>x</title></head><body></body></html>")
        << QStringLiteral("example.com") << QStringList()
        << common + "<meta name=\"twitter:card\" content=\"summary\">\n<link rel=\"icon\" href=\"data:image/svg+xml,";
    // share.png gives an absolute og:image built from the domain and a large card; favicon.svg
    // gives a relative icon link. The new tags end just before </head>.
    QTest::newRow("the template's preview image and icon")
        << QStringLiteral("<html><head>\n<title>x</title>\n</head><body></body></html>")
        << QStringLiteral("example.com") << QStringList{"share.png", "favicon.svg"}
        << common +
               "<meta property=\"og:image\" content=\"https://example.com/img/share.png\">\n"
               "<meta name=\"twitter:card\" content=\"summary_large_image\">\n"
               "<link rel=\"icon\" href=\"img/favicon.svg\">\n</head>";
    // The template's description, icon and og:title, in any case, suppress ours. The new tags
    // follow the template's own, and favicon.svg is unused because the template already has an
    // icon.
    QTest::newRow("the template's own tags stay its own")
        << QStringLiteral("<html><head><META NAME='Description' CONTENT='theirs'>"
                          "<link rel=\"shortcut icon\" href=\"/x.ico\">"
                          "<meta property=\"og:title\" content=\"theirs\"></head><body></body></html>")
        << QStringLiteral("example.com") << QStringList{"favicon.svg"}
        << QStringLiteral("<meta property=\"og:title\" content=\"theirs\">"
                          "<link rel=\"canonical\" href=\"https://example.com/\">\n"
                          "<meta property=\"og:type\" content=\"website\">\n"
                          "<meta property=\"og:description\" content=\"Grow &quot;more&quot; "
                          "&lt;food&gt;\">\n"
                          "<meta property=\"og:url\" content=\"https://example.com/\">\n"
                          "<meta name=\"twitter:card\" content=\"summary\">\n</head>");
    // Without a domain there is no canonical link or og:url, and share.png gives no og:image, as
    // that would need an absolute address.
    QTest::newRow("no domain: no addresses, and no image without one")
        << QStringLiteral("<html><head></head><body></body></html>") << QString()
        << QStringList{"share.png"}
        << QStringLiteral("<head><meta name=\"description\" content=\"Grow &quot;more&quot; "
                          "&lt;food&gt;\">\n<meta property=\"og:type\" content=\"website\">\n"
                          "<meta property=\"og:title\" content=\"Caf\u00E9 &amp; garden\">\n"
                          "<meta property=\"og:description\" content=\"Grow &quot;more&quot; "
                          "&lt;food&gt;\">\n<meta name=\"twitter:card\" content=\"summary\">\n");
    // New lines end with CRLF because the page uses CRLF; the tags go after the line break that
    // precedes </head>.
    QTest::newRow("lines ended as the page ends them")
        << QStringLiteral("<html><head>\r\n<title>x</title>\r\n</head></html>")
        << QStringLiteral("example.com") << QStringList{"favicon.png"}
        << QStringLiteral("<title>x</title>\r\n<meta name=\"description\" content=\"Grow "
                          "&quot;more&quot; &lt;food&gt;\">\r\n<link rel=\"canonical\"");
    QTest::newRow("a page without a head is left as it is")
        << QStringLiteral("<p>No head</p>") << QStringLiteral("example.com") << QStringList()
        << QStringLiteral("<p>No head</p>");
}

void TestPageHead::headTags()
{
    QFETCH(QString, page);
    QFETCH(QString, domain);
    QFETCH(QStringList, images);
    QFETCH(QString, tags);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Opening for writing creates each file empty; only the names matter.
    for (const QString& name : images) {
        QFile file(QDir(folder.path()).filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    PageValues values;
    values.headline = QStringLiteral("Caf\u00E9 <b>&amp;</b> garden");
    values.body = QStringLiteral("Grow \"more\" &lt;food&gt;<br>");
    values.domain = domain;
    const QString before = page;
    // An empty folder path means no image lookup at all.
    generator::addHeadTags(page, values, images.isEmpty() ? QString() : folder.path());
    QVERIFY2(page.contains(tags), qPrintable(page));
    // The page around the tags is as it was.
    QVERIFY(page.endsWith(before.mid(before.indexOf(QLatin1String("</head>")))));
}

TANDEO_TEST_MAIN(TestPageHead)
#include "tst_pagehead.moc"
