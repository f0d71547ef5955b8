#pragma once

#include <QString>

// A marketing newsletter of about the given size in kilobytes (UTF-16 characters / 1024): a style
// sheet, nested layout tables, remote images, buttons and a tracking pixel, as such mail comes.
QString newsletterHtml(int kilobytes);
