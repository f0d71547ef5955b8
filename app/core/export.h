/*
 * Exports the marked symbols when TOLVI_APP_LIBRARY is defined and imports them otherwise.
 */
#pragma once
#include <QtCore/qglobal.h>

#if defined(TOLVI_APP_LIBRARY)
#define TOLVI_EXPORT Q_DECL_EXPORT
#else
#define TOLVI_EXPORT Q_DECL_IMPORT
#endif
