/*
 * Rewrites the three mode flags as one set and derives from them whether a file goes as binary.
 */
#include "transfers/TransferModes.h"

#include "common/FileKinds.h"

TransferModes::TransferModes(QObject* parent) : QObject(parent) {}

void TransferModes::click(Mode mode)
{
    // Read before the array is cleared: afterwards a click on the checked item would set it again.
    const bool on = !isChecked(mode);
    m_checked = {false, false, false};
    m_checked[size_t(mode)] = on;
    emit changed();
}

void TransferModes::reset()
{
    m_checked = {true, false, false};
    emit changed();
}

bool TransferModes::isBinaryTransfer(const QString& name, const QStringList& binaryList) const
{
    if (isChecked(Auto))
        return !IsAsciiInAutoMode(name, binaryList);
    return isChecked(Binary) || !isChecked(Ascii);
}
