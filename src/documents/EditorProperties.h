#pragma once
// How every editor looks and indents: font, tab width, tabs or spaces, line
// numbers, word wrap, visible white space and line ends, the caret line's
// colour. Kept in the settings group "Editor"; a missing or unusable value
// gives its default.

#include <QColor>
#include <QString>

class QSettings;

struct EditorProperties
{
    QString FontFamily; // the system's fixed-pitch font by default
    int FontSize = 10;
    int TabWidth = 4;
    bool UseTabs = true;
    bool LineNumbers = true;
    bool WordWrap = false;
    bool ShowWhitespace = false;
    bool ShowLineEnds = false;
    // The caret's line is tinted; off, it looks like any other line.
    bool CaretLine = true;
    // Mixed into the text's background at CaretLineAlpha/255 and drawn
    // under the text, so the text keeps its own colours.
    QColor CaretLineColour = QColor(255, 255, 0);
    static constexpr int CaretLineAlpha = 70;

    static constexpr int MinFontSize = 4;
    static constexpr int MaxFontSize = 72;
    static constexpr int MaxTabWidth = 16;

    // The defaults, with the system's fixed-pitch font and its size.
    static EditorProperties defaults();
    static EditorProperties load(QSettings& settings);
    void save(QSettings& settings) const;

    bool operator==(const EditorProperties&) const = default;
};
