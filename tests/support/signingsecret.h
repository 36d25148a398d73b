#pragma once

#include <QByteArray>

// A generated file with the sign-up script's signing secret blanked: every generation makes a
// new secret, so two generations of the same values differ only there.
inline QByteArray withoutSecret(QByteArray bytes)
{
    const qsizetype at = bytes.indexOf("\nSECRET|");
    if (at >= 0) {
        const qsizetype end = bytes.indexOf('\n', at + 1);
        bytes.remove(at + 8, (end < 0 ? bytes.size() : end) - (at + 8));
    }
    return bytes;
}
