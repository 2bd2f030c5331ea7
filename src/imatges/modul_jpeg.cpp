/*
 * Gives an open regular file's size from its descriptor, and -1 for anything else.
 */
#include "imatges/modul_jpeg.h"

#include <sys/stat.h>

int64_t DonaMidaFitxerObertJPEG(std::FILE* fitxer)
{
    struct stat estat {};
    if (!fitxer || fstat(fileno(fitxer), &estat) != 0 || !S_ISREG(estat.st_mode))
        return -1;
    return static_cast<int64_t>(estat.st_size);
}
