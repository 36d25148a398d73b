#include "project/xmlprefs.h"

#include "platform/desktop.h"
#include "platform/paths.h"
#include "platform/textfile.h"
#include "platform/xmlcheck.h"

#include <QComboBox>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTextStream>

#include <cmath>
#include <limits>

namespace {

const QString kDeclaration =
    QStringLiteral("<?xml version='1.0' encoding='UTF-8' standalone='yes'?>");
constexpr QChar kLineEnd = QLatin1Char('\r');

const QString kEditField = QStringLiteral("editfield");
const QString kPopupMenu = QStringLiteral("popupmenu");
const QString kListBox = QStringLiteral("listbox");
const QString kRadioButton = QStringLiteral("radiobutton");
const QString kName = QStringLiteral("name");
const QString kValue = QStringLiteral("value");
const QString kListItem = QStringLiteral("listitem");

// The element on its own: no declaration, no line breaks or indentation added.
QString serialise(const QDomElement& element)
{
    QString text;
    QTextStream stream(&text);
    element.save(stream, -1);
    return text;
}

// Comments and processing instructions inside an item carry no setting: they are dropped, at
// every depth, so that the text of an element is its text, and an item saves and reads back
// the same (the writer puts a line break after each processing instruction). The texts on
// both sides of what was dropped become one text, as they read back once saved.
void dropNonContent(QDomNode node)
{
    for (QDomNode child = node.firstChild(); !child.isNull();) {
        const QDomNode next = child.nextSibling();
        if (child.isComment() || child.isProcessingInstruction())
            node.removeChild(child);
        else if (child.isElement())
            dropNonContent(child);
        child = next;
    }
    // Merges the adjacent texts of this element only; the elements inside did their own.
    // (QDomNode::normalize() does the same but leaks every node it merges away.)
    for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (!child.isText())
            continue;
        QDomText text = child.toText();
        for (QDomNode next = child.nextSibling(); next.isText(); next = child.nextSibling()) {
            text.appendData(next.toText().data());
            node.removeChild(next);
        }
    }
}

// Item texts are written in one pass, in the bytes the DOM writes for the same element without
// indentation: "<" and "&" escaped, ">" only after "]]", a carriage return as a character
// reference; an element without text closes itself. Building a DOM per item cost a node
// allocation per row and grew faster than the rows.
void appendEscaped(QString& out, QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'<')
            out += QLatin1StringView("&lt;");
        else if (c == u'&')
            out += QLatin1StringView("&amp;");
        else if (c == u'>' && i >= 2 && text[i - 1] == u']' && text[i - 2] == u']')
            out += QLatin1StringView("&gt;");
        else if (c == u'\r')
            out += QLatin1StringView("&#xd;");
        else
            out += c;
    }
}

// An element holding the text; hasText false writes the element closed on itself.
void appendElement(QString& out, const QString& tag, bool hasText, const QString& text)
{
    out += u'<';
    out += tag;
    if (!hasText) {
        out += QLatin1StringView("/>");
        return;
    }
    out += u'>';
    appendEscaped(out, XMLPrefs::xmlSafe(text));
    out += QLatin1StringView("</");
    out += tag;
    out += u'>';
}

// An item's opening tag and its "name" child.
QString newItem(const QString& kind, const QString& name)
{
    QString item;
    item += u'<';
    item += kind;
    item += u'>';
    appendElement(item, kName, true, name);
    return item;
}

void appendText(QString& item, const QString& tag, const QString& text)
{
    appendElement(item, tag, !text.isEmpty(), text);
}

QString closed(QString item, const QString& kind)
{
    item += QLatin1StringView("</");
    item += kind;
    item += u'>';
    return item;
}

// The item's name: the text of its first child element, or empty when it has none.
QString itemName(const QDomElement& item)
{
    const QDomNode first = item.firstChildElement().firstChild();
    if (!first.isText())
        return QString();
    return first.toText().data().trimmed();
}

QString megabytes(qint64 bytes)
{
    return QString::number(bytes / (1024 * 1024));
}

QString tooLargeReason()
{
    return QStringLiteral("it is larger than %1 MB, more than any project file holds")
        .arg(megabytes(XMLPrefs::kLargestFile));
}

bool isXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

} // namespace

PrefsFileError::PrefsFileError(const QString& file_, const QString& reason_)
    : std::runtime_error(QStringLiteral("%1: %2").arg(file_, reason_).toStdString()), file(file_),
      reason(reason_)
{
}

bool ItemNameLess::operator()(const QString& a, const QString& b) const
{
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

XMLPrefs::XMLPrefs() = default;

// Capturing

void XMLPrefs::addItem(QComboBox* popup)
{
    repository.insert_or_assign(popup->objectName(),
                                popupMenuItem(popup->objectName(), popup->currentIndex()));
}

void XMLPrefs::addItem(QListWidget* list)
{
    QStringList rows;
    for (int row = 0; row < list->count(); ++row)
        rows << list->item(row)->text();
    const QList<QListWidgetItem*> selected = list->selectedItems();
    const int selectedRow = selected.isEmpty() ? -1 : list->row(selected.constFirst());
    repository.insert_or_assign(list->objectName(),
                                listBoxItem(list->objectName(), selectedRow, rows));
}

void XMLPrefs::addItem(QLineEdit* field)
{
    repository.insert_or_assign(field->objectName(),
                                editFieldItem(field->objectName(), field->text()));
}

void XMLPrefs::addItem(QPlainTextEdit* field)
{
    repository.insert_or_assign(field->objectName(),
                                editFieldItem(field->objectName(), field->toPlainText()));
}

void XMLPrefs::addItem(QRadioButton* button)
{
    repository.insert_or_assign(button->objectName(),
                                radioButtonItem(button->objectName(), button->isChecked()));
}

// Applying

const QString* XMLPrefs::storedItem(const QString& name) const
{
    const auto found = repository.find(name);
    return found == repository.end() ? nullptr : &found->second;
}

void XMLPrefs::setItem(QLineEdit* field) const
{
    const QString* item = storedItem(field->objectName());
    if (!item)
        return;
    for (const ItemChild& child : itemChildren(*item))
        if (child.role == ItemChild::Role::Value && child.hasContent)
            field->setText(child.text);
}

void XMLPrefs::setItem(QPlainTextEdit* field) const
{
    const QString* item = storedItem(field->objectName());
    if (!item)
        return;
    for (const ItemChild& child : itemChildren(*item))
        if (child.role == ItemChild::Role::Value && child.hasContent)
            field->setPlainText(child.text);
}

void XMLPrefs::setItem(QComboBox* popup) const
{
    const QString* item = storedItem(popup->objectName());
    if (!item)
        return;
    for (const ItemChild& child : itemChildren(*item)) {
        if (child.role != ItemChild::Role::Value || !child.hasContent)
            continue;
        // A row that does not exist (a file from an older template catalogue) leaves the
        // menu as it is.
        const int index = numberValue(child.text);
        if (index >= -1 && index < popup->count())
            popup->setCurrentIndex(index);
    }
}

void XMLPrefs::setItem(QListWidget* list) const
{
    const QString* item = storedItem(list->objectName());
    if (!item)
        return;
    const QList<ItemChild> children = itemChildren(*item);
    list->clear();
    for (const ItemChild& child : children) {
        if (child.text.isEmpty())
            continue;
        if (child.role == ItemChild::Role::ListItem) {
            list->addItem(child.text);
        } else if (child.role == ItemChild::Role::Value) {
            // The selection is stored before the rows, so it usually names a row that does
            // not exist yet; such a selection selects nothing.
            const int row = numberValue(child.text);
            if (row >= 0 && row < list->count())
                list->setCurrentRow(row);
            else if (row == -1)
                list->setCurrentRow(-1);
        }
    }
}

void XMLPrefs::setItem(QRadioButton* button) const
{
    const QString* item = storedItem(button->objectName());
    if (!item)
        return;
    if (!fitsRadioButton(*item))
        throw std::invalid_argument("radio button item without a value");
    for (const ItemChild& child : itemChildren(*item))
        if (child.role == ItemChild::Role::Value)
            button->setChecked(child.text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0);
}

// Files

void XMLPrefs::getPrefs(const QString& file)
{
    if (file.isEmpty() || !QFileInfo::exists(file)) {
        platform::desktop().beep();
        return;
    }
    mergeItems(readPrefsFile(file));
}

void XMLPrefs::savePrefs(const QString& file) const
{
    const QByteArray bytes = fileBytes(repository);
    // A file that Open would refuse is not written: the file on disk stays as it was, and the
    // user learns what to shorten while the work is still in the window.
    if (bytes.size() > kLargestFile)
        throw PrefsFileError(
            file, QStringLiteral("the project would be larger than %1 MB, more than a project "
                                 "file may hold. Shorten the longest texts or lists, then save "
                                 "again")
                      .arg(megabytes(kLargestFile)));
    try {
        platform::writeFileWhole(file, bytes);
    } catch (const platform::TextFileError& error) {
        throw PrefsFileError(file, error.reason);
    }
}

XMLPrefs::Items XMLPrefs::readPrefsFile(const QString& file)
{
    const QFileInfo info(file);
    // Picked in a dialog, a name that is not UTF-8 text arrives as another name.
    if (platform::nameLostInDecoding(file))
        throw PrefsFileError(file, platform::undecodableNameReason());
    if (!info.exists())
        throw PrefsFileError(file, QStringLiteral("the file does not exist"));
    if (info.isDir())
        throw PrefsFileError(file, QStringLiteral("it is a folder, not a file"));
    // A pipe would block Open and a device could be read until memory runs out.
    if (!info.isFile())
        throw PrefsFileError(file, QStringLiteral("not a regular file"));
    if (info.size() > kLargestFile)
        throw PrefsFileError(file, tooLargeReason());
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        throw PrefsFileError(file, in.errorString());
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        throw PrefsFileError(file, in.errorString());
    return readPrefsData(bytes, file);
}

XMLPrefs::Items XMLPrefs::readPrefsData(const QByteArray& bytes, const QString& file)
{
    if (bytes.size() > kLargestFile)
        throw PrefsFileError(file, tooLargeReason());
    if (bytes.trimmed().isEmpty())
        throw PrefsFileError(file, QStringLiteral("the file is empty"));

    const platform::XmlReading reading = platform::readXml(bytes);
    if (!reading.refusal.isEmpty())
        throw PrefsFileError(file, reading.refusal);
    if (!reading.error.isEmpty())
        throw PrefsFileError(file,
                             QStringLiteral("it is not well-formed XML (line %1, column %2: %3)")
                                 .arg(reading.errorLine)
                                 .arg(reading.errorColumn)
                                 .arg(reading.error));

    Items items;
    const QDomElement root = reading.document.documentElement();
    int position = 0;
    for (QDomElement item = root.firstChildElement(); !item.isNull();
         item = item.nextSiblingElement()) {
        ++position;
        dropNonContent(item);
        // A file in another encoding (UTF-7, UTF-16) can decode to characters that XML cannot
        // hold, such as half a surrogate pair; they are dropped as when capturing, so that the
        // store saves and reads back what it holds.
        const QString name = xmlSafe(itemName(item));
        if (name.isEmpty())
            throw PrefsFileError(file, QStringLiteral("item %1 (line %2) has no name")
                                           .arg(position)
                                           .arg(reading.itemLines.value(position - 1)));
        items.erase(name);
        items.emplace(name, xmlSafe(serialise(item)));
    }
    return items;
}

void XMLPrefs::mergeItems(const Items& items)
{
    for (const auto& [name, text] : items) {
        repository.erase(name);
        repository.emplace(name, text);
    }
}

QByteArray XMLPrefs::fileBytes(const Items& items)
{
    // The items are encoded straight into one buffer that holds the longest UTF-8 they can
    // take: no copy of the whole project in UTF-16 on the way, which for a long list cost more
    // than the rest of the save and grew faster than the list.
    const QString head = kDeclaration + kLineEnd + QStringLiteral("<prefs>") + kLineEnd;
    const QString tail = QStringLiteral("</prefs>");
    const QStringView lineEnd(&kLineEnd, 1);
    qsizetype length = head.size() + tail.size();
    for (const auto& [name, item] : items)
        length += item.size() + lineEnd.size();
    QStringEncoder utf8(QStringEncoder::Utf8);
    QByteArray bytes(utf8.requiredSpace(length), Qt::Uninitialized);
    char* out = utf8.appendToBuffer(bytes.data(), head);
    for (const auto& [name, item] : items) {
        out = utf8.appendToBuffer(out, item);
        out = utf8.appendToBuffer(out, lineEnd);
    }
    out = utf8.appendToBuffer(out, tail);
    bytes.truncate(out - bytes.constData());
    return bytes;
}

// Item texts

QString XMLPrefs::editFieldItem(const QString& name, const QString& text)
{
    QString item = newItem(kEditField, name);
    appendText(item, kValue, text);
    return closed(std::move(item), kEditField);
}

QString XMLPrefs::popupMenuItem(const QString& name, int index)
{
    QString item = newItem(kPopupMenu, name);
    appendText(item, kValue, QString::number(index));
    return closed(std::move(item), kPopupMenu);
}

QString XMLPrefs::listBoxItem(const QString& name, int selectedRow, const QStringList& rows)
{
    QString item = newItem(kListBox, name);
    appendText(item, kValue, QString::number(selectedRow));
    for (const QString& row : rows)
        appendText(item, kListItem, row);
    return closed(std::move(item), kListBox);
}

QString XMLPrefs::radioButtonItem(const QString& name, bool selected)
{
    QString item = newItem(kRadioButton, name);
    appendText(item, kValue, selected ? QStringLiteral("true") : QStringLiteral("false"));
    return closed(std::move(item), kRadioButton);
}

QString XMLPrefs::otherItem(const QString& kind, const QString& name,
                            const QList<std::pair<QString, QString>>& children)
{
    QString item = newItem(kind, name);
    for (const auto& [tag, text] : children)
        appendText(item, tag, text);
    return closed(std::move(item), kind);
}

QList<XMLPrefs::ItemChild> XMLPrefs::itemChildren(const QString& itemText)
{
    QDomDocument document;
    QString problem;
    if (!document.setContent(itemText, &problem))
        throw PrefsFileError(QString(),
                             QStringLiteral("a stored item is not XML: %1").arg(problem));
    const QDomElement item = document.documentElement();
    QList<ItemChild> children;
    // The first child is the name; the element names of the others decide what they are.
    const QDomElement name = item.firstChildElement();
    for (QDomElement element = name.nextSiblingElement(); !element.isNull();
         element = element.nextSiblingElement()) {
        ItemChild child;
        if (element.tagName().compare(kValue, Qt::CaseInsensitive) == 0)
            child.role = ItemChild::Role::Value;
        else if (element.tagName().compare(kListItem, Qt::CaseInsensitive) == 0)
            child.role = ItemChild::Role::ListItem;
        child.hasContent = element.hasChildNodes();
        child.text = element.text();
        child.tag = element.tagName();
        children << child;
    }
    return children;
}

bool XMLPrefs::fitsRadioButton(const QString& itemText)
{
    for (const ItemChild& child : itemChildren(itemText))
        if (child.role == ItemChild::Role::Value && !child.hasContent)
            return false;
    return true;
}

QString XMLPrefs::xmlSafe(const QString& text)
{
    QString safe;
    safe.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(c, text.at(i + 1));
            if (isXmlChar(code))
                safe.append(c).append(text.at(i + 1));
            ++i;
        } else if (!c.isSurrogate() && isXmlChar(c.unicode())) {
            safe.append(c);
        }
    }
    return safe;
}

int XMLPrefs::numberValue(const QString& text)
{
    static const QRegularExpression leading(QStringLiteral("^\\s*([+-]?(\\d+(\\.\\d*)?|\\.\\d+))"));
    const QRegularExpressionMatch match = leading.match(text);
    if (!match.hasMatch())
        return 0;
    const double value = std::trunc(match.captured(1).toDouble());
    if (value >= std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (value <= std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}
