#pragma once
// The three transfer mode items (Auto, ASCII, Binary) as state. They behave
// like one radio group whose checked item can be clicked off: then none is
// checked and every manual transfer is binary.

#include <QObject>
#include <QString>
#include <QStringList>
#include <array>

class TransferModes : public QObject
{
    Q_OBJECT
public:
    enum Mode { Auto, Ascii, Binary };

    explicit TransferModes(QObject* parent = nullptr);

    bool isChecked(Mode mode) const { return m_checked[size_t(mode)]; }
    // A click flips the item; checking it clears the other two.
    void click(Mode mode);
    void reset(); // Auto checked, as at start

    // Auto: ASCII only for a known text kind not in binaryList (see
    // IsAsciiInAutoMode); everything else binary. Otherwise binary unless
    // ASCII is the checked item.
    bool isBinaryTransfer(const QString& name, const QStringList& binaryList) const;

signals:
    void changed();

private:
    std::array<bool, 3> m_checked{true, false, false};
};
