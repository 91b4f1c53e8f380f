#pragma once
// The program's answer to UserDialogs: message boxes, the one-line prompt
// and the platform's file dialogs. The only place that shows them.

#include "common/UserDialogs.h"

#include <QString>

class QWidget;

class WidgetDialogs : public UserDialogs
{
public:
    // parent centres the boxes; title is the application title by default.
    explicit WidgetDialogs(QWidget* parent = nullptr);

    void setParent(QWidget* parent) { m_parent = parent; }
    // "Quillmark" and the version: the title of every box not given one.
    void setApplicationTitle(const QString& title) { m_applicationTitle = title; }

    Button ask(const QString& text, int buttons, Icon icon = Question, const QString& title = {}) override;
    void inform(const QString& text, Icon icon = Information, const QString& title = {}) override;
    Button compareTexts(const QString& title, const QString& leftCaption, const QString& left,
                        const QString& rightCaption, const QString& right, int buttons) override;
    bool promptLine(const QString& title, const QString& question, QString& answer,
                    bool password = false) override;
    QString chooseOpenFile(const QString& title, const QString& startFolder,
                           const QString& filter = {}) override;
    QStringList chooseOpenFiles(const QString& title, const QString& startFolder,
                                const QString& filter = {}) override;
    QString chooseSaveFile(const QString& title, const QString& startPath,
                           const QString& filter = {}) override;
    QString chooseFolder(const QString& title, const QString& startFolder) override;
    bool reviewRows(const QString& title, const QString& text, QList<ReviewRow>& rows,
                    const QString& optionText, bool& option) override;

private:
    // The window a question opens in front of.
    QWidget* owner() const;
    QString boxTitle(const QString& title) const;

    QWidget* m_parent;
    QString m_applicationTitle;
};
