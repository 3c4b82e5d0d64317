#include "app/named_pictures.h"

#include <array>
#include <utility>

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

// Each picture's accessor and file, once: the accessors below and the names
// the windows ask for are made from this list.
#define TALVERN_NAMED_PICTURES(X)                                                                                      \
    X(Question, "Question.tiff")                                                                                       \
    X(dEqt, "dEqt.jpg")                                                                                                \
    X(SpEqt, "SpEqt.jpg")                                                                                              \
    X(duEqt, "duEqt.jpg")                                                                                              \
    X(SdEqt, "SdEqt.jpg")                                                                                              \
    X(CLEqt, "CLEqt.jpg")                                                                                              \
    X(d, "d.jpg")

// One slot each, living until the process ends.
#define TALVERN_NAMED_PICTURE(accessor, fileName)                                                                      \
    platform::Picture accessor() {                                                                                     \
        static PictureSlot slot;                                                                                       \
        return Named(slot, fileName);                                                                                  \
    }
TALVERN_NAMED_PICTURES(TALVERN_NAMED_PICTURE)
#undef TALVERN_NAMED_PICTURE

platform::Picture PictureNamed(std::string_view name) {
#define TALVERN_PICTURE_ROW(accessor, fileName) std::pair{std::string_view(#accessor), &(accessor)},
    static constexpr std::array kAccessors = {TALVERN_NAMED_PICTURES(TALVERN_PICTURE_ROW)};
#undef TALVERN_PICTURE_ROW
    for (const auto &[accessorName, accessor] : kAccessors)
        if (accessorName == name) return accessor();
    return nullptr;
}

#undef TALVERN_NAMED_PICTURES

} // namespace talvern
