/*
 * Swaps an environment variable for the object's lifetime, telling a previous value that was empty
 * from none.
 */
#include "temp_data_dir.h"

TempDataDir::TempDataDir() : previous_(qgetenv("TOLVI_DATA_DIR")), hadPrevious_(qEnvironmentVariableIsSet("TOLVI_DATA_DIR"))
{
    qputenv("TOLVI_DATA_DIR", dir_.path().toUtf8());
}

TempDataDir::~TempDataDir()
{
    if (hadPrevious_)
        qputenv("TOLVI_DATA_DIR", previous_);
    else
        qunsetenv("TOLVI_DATA_DIR");
}
