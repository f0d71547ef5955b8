#pragma once
#include "core/export.h"
#include "core/failure.h"

// The failure of every AI and translation operation: one ready Turkish message, shown unchanged.
class TOLVI_EXPORT AgentException : public Failure {
public:
    using Failure::Failure;
};
