#pragma once
#include "core/export.h"
#include "core/failure.h"

// A failure of self-update (the manifest, the download, the installer's start) with a ready
// Turkish message.
class TOLVI_EXPORT UpdateException : public Failure {
public:
    using Failure::Failure;
};
