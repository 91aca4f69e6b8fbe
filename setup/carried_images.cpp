// The images of the libraries and tools the setup program carries inside itself: the two IIS 7 administration
// libraries, the Game Explorer library and the global-assembly-cache tool. The operations that need them write
// them into the support folder.
#include "actions/services/cache_tools.h"
#include "actions/services/game_explorer.h"
#include "actions/services/iis_sites.h"
#include "setup/iis_adapter.h"
#include "setup/registration_adapter.h"

// QEL_AHADMIN_WRAPPER, QEL_AHADMIN_WRAPPER_EX, QEL_GAMEUX_IMAGE and QEL_NETFX_IMAGE name the built files
// (setup/CMakeLists.txt).
#define QEL_CARRY(name, file) \
  ".balign 16\n" "qel_" name "_begin:\n" ".incbin \"" file "\"\n" "qel_" name "_end:\n"
asm(".pushsection .rodata\n"
    QEL_CARRY("ahadmin", QEL_AHADMIN_WRAPPER)
    QEL_CARRY("ahadmin_ex", QEL_AHADMIN_WRAPPER_EX)
    QEL_CARRY("gameux", QEL_GAMEUX_IMAGE)
    QEL_CARRY("netfx", QEL_NETFX_IMAGE)
    ".popsection\n"
    ".pushsection .data.rel.ro\n"
    ".balign 8\n"
    ".global qel_carried_images\n"
    "qel_carried_images:\n"
    ".quad qel_ahadmin_begin, qel_ahadmin_end, qel_ahadmin_ex_begin, qel_ahadmin_ex_end\n"
    ".quad qel_gameux_begin, qel_gameux_end, qel_netfx_begin, qel_netfx_end\n"
    ".popsection\n");

extern "C" const char* const qel_carried_images[8];

namespace setup {
namespace {

std::string_view image(int index) {
  const char* const* p = qel_carried_images + 2 * index;
  return std::string_view(p[0], static_cast<size_t>(p[1] - p[0]));
}

}  // namespace

void InstallIisHelperImages() { actions::SetIISHelperImages(image(0), image(1)); }

void InstallCarriedImages() {
  actions::SetGameUXImage(image(2));
  actions::SetCacheToolImage(image(3));
}

}  // namespace setup
