#pragma once

// The value of one hexadecimal digit, or -1 when the character is none. Takes bytes and UTF-16
// units alike (a byte above 0x7F is never a digit).
constexpr int hexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

constexpr int hexDigit(char c) { return hexDigit(char16_t(static_cast<unsigned char>(c))); }
