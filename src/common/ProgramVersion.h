#pragma once
// The program's own version, read from the version resource that the build
// generates from the project version ("major.minor.release.build") and
// compiles into the executable only. A library or test without that
// resource reads the empty version.

#include <QString>
#include <QtGlobal>

class ProgramVersion
{
public:
    QString VersionText; // "2.5", "2.5a" for release 1; empty when not read
    quint16 Major = 0;
    quint16 Minor = 0;
    quint16 Release = 0;
    quint16 Build = 0;

    // Fills the fields from a text file holding four dot-separated numbers of
    // 16 bits each. On any failure the fields are cleared and false returned.
    bool loadVersion(const QString& resourcePath = QStringLiteral(":/quillmark/version.txt"));

    void clear();
};

// The one program-wide instance, loaded at start-up.
ProgramVersion& VersionInfo();
