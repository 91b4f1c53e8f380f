/*
 * Turns the template file into a list and back. load decodes the bytes, and parse cuts them into
 * lines and gathers those under each header; save writes the same form with CR LF line ends. What
 * load found limits what save may do: m_hasList records that a file was opened, and
 * m_partlyReadPath names one that came in incomplete, which save refuses to overwrite until a
 * later load reads a file whole.
 */
#include "config/CodeTemplateStore.h"

#include "common/CheckedFileWriter.h"

#include "common/RemoteText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

namespace {

// Lines end in CR LF, LF or a lone CR; a line break at the very end does not
// start another line.
QStringList splitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.mid(start, i - start));
        // Steps over the LF of a CR LF pair, which would otherwise count as a second break and add
        // an empty line.
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.append(text.mid(start));
    return lines;
}

// The line must begin with "[". From "[loop | For loop]" the scan stops at index 6, giving the
// name "loop", and the "]" at 16 ends the description "For loop". Without a "]" the description
// runs to the end of the line.
CodeTemplate parseHeader(const QString& line)
{
    CodeTemplate t;
    // Name: after "[" up to "|", "]" or the end of the line.
    qsizetype end = 1;
    while (end < line.size() && line.at(end) != u'|' && line.at(end) != u']')
        ++end;
    t.Name = line.mid(1, end - 1).trimmed();
    if (end < line.size() && line.at(end) == u'|') {
        const qsizetype close = line.indexOf(u']', end + 1);
        t.Description = line.mid(end + 1, close < 0 ? -1 : close - end - 1).trimmed();
    }
    return t;
}

} // namespace

void CodeTemplateStore::parse(const QString& text)
{
    const QStringList lines = splitLines(text);
    CodeTemplate* current = nullptr;
    QStringList body;
    // Stores the collected lines in the open template. It runs before each new header and once
    // after the last line, or the final template would lose its text.
    const auto finish = [&] {
        if (current)
            current->Text = body.join(QStringLiteral("\r\n"));
        body.clear();
    };
    for (const QString& line : lines) {
        if (line.startsWith(u'[')) {
            finish();
            m_templates.append(parseHeader(line));
            // Taken anew after each append, because growing the list may move its elements.
            current = &m_templates.last();
        } else if (current) {
            // Lines before the first header belong to no template.
            body.append(line);
        }
    }
    finish();
}

bool CodeTemplateStore::load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.read(MaxFileSize);
    // Bytes left beyond MaxFileSize keep atEnd() false, so an oversized file counts as partly
    // read.
    const bool whole = file.error() == QFileDevice::NoError && file.atEnd();
    m_templates.clear();
    // Set even when the file holds no templates, so that an empty list can be saved too.
    m_hasList = true;
    // Older files are in an 8-bit code page: UTF-8 when valid, else Latin-1.
    parse(RemoteText::decode(bytes));
    m_partlyReadPath = whole ? QString() : QFileInfo(path).absoluteFilePath();
    return whole;
}

bool CodeTemplateStore::save(const QString& path, QString* error)
{
    if (!hasList())
        return false;
    if (!m_partlyReadPath.isEmpty() && QFileInfo(path).absoluteFilePath() == m_partlyReadPath)
        return false;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString out;
    for (const CodeTemplate& t : std::as_const(m_templates)) {
        out += u'[' + t.Name + QStringLiteral(" | ") + t.Description + QStringLiteral("]\r\n");
        if (!t.Text.isEmpty())
            out += t.Text + QStringLiteral("\r\n");
    }
    return CheckedFileWriter::writeFile(path, out.toUtf8(), CheckedFileWriter::SyncToDisk, error);
}

QString CodeTemplateStore::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/templates.inc");
}

QString CodeTemplateStore::shippedPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/templates.inc");
}

QString CodeTemplateStore::readPath()
{
    const QString user = defaultPath();
    return QFileInfo::exists(user) ? user : shippedPath();
}
