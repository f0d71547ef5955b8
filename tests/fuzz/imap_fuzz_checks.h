#pragma once
#include <QByteArray>

// Checks of the IMAP response reader and parser on one input (a byte stream as a server might
// send it): only protocol failures may come out, and what is parsed holds together. Throws
// std::runtime_error on a broken check.
namespace imapfuzz {

void checkInput(const QByteArray &input);

} // namespace imapfuzz
