#include "app/named_pictures.h"

namespace talvern {
namespace {

struct PictureSlot {
    bool Started = false;
    platform::Picture Cached;
};

platform::Picture Named(PictureSlot &slot, const char *fileName) {
    if (!slot.Started) {
        slot.Started = true;
        slot.Cached.reset();
    }
    if (!slot.Cached) slot.Cached = platform::LoadPicture(QString::fromLatin1(fileName));
    return slot.Cached;
}

} // namespace

// One slot each, living until the process ends.
#define TALVERN_NAMED_PICTURE(accessor, fileName)                                                                      \
    platform::Picture accessor() {                                                                                     \
        static PictureSlot slot;                                                                                       \
        return Named(slot, fileName);                                                                                  \
    }

TALVERN_NAMED_PICTURE(Question, "Question.tiff")
TALVERN_NAMED_PICTURE(dEqt, "dEqt.jpg")
TALVERN_NAMED_PICTURE(SpEqt, "SpEqt.jpg")
TALVERN_NAMED_PICTURE(duEqt, "duEqt.jpg")
TALVERN_NAMED_PICTURE(SdEqt, "SdEqt.jpg")
TALVERN_NAMED_PICTURE(CLEqt, "CLEqt.jpg")
TALVERN_NAMED_PICTURE(d, "d.jpg")

#undef TALVERN_NAMED_PICTURE

} // namespace talvern
