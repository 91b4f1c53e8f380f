#pragma once
// The editor's code templates and their file "templates.inc". Each template
// is a header line "[name | description]" followed by the lines of its
// text; the next line that begins with "[" ends the text. The user's copy
// lives in the data folder; a copy shipped beside the program is read only
// while the user has none.

#include <QList>
#include <QString>

struct CodeTemplate
{
    QString Name;
    QString Description;
    QString Text; // lines joined with "\r\n"
};

class CodeTemplateStore
{
public:
    // Files beyond this are read only up to it (and the load reports failure).
    static constexpr qint64 MaxFileSize = 4 * 1024 * 1024;

    // Replaces the templates with those of the file. A file that cannot be
    // opened leaves the store as it was; a file that cannot be read whole
    // keeps the templates read so far. Returns whether the file was read whole.
    bool load(const QString& path);

    // Writes every template, header line first, atomically. Writes nothing
    // (and returns false) while the store holds no list, or over a file that
    // was only partly read, so a failed load never costs the user a file.
    // A failed write leaves the previous file whole and says why in *error.
    bool save(const QString& path, QString* error = nullptr);

    // Whether the store holds a list: one was read from a file, or templates
    // were added.
    bool hasList() const { return m_hasList || !m_templates.isEmpty(); }
    QList<CodeTemplate>& templates() { return m_templates; }
    const QList<CodeTemplate>& templates() const { return m_templates; }

    static QString defaultPath(); // the user's data folder + "/templates.inc"
    static QString shippedPath(); // the program's folder + "/templates.inc"
    // The user's file when it exists, else the shipped one.
    static QString readPath();

private:
    void parse(const QString& text);

    QList<CodeTemplate> m_templates;
    bool m_hasList = false;
    QString m_partlyReadPath;
};
