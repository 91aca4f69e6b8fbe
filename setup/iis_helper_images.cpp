// The images of the two IIS 7 administration libraries, carried inside the setup program; the web-server
// operations write them into the support folder on the first IIS 7 answer of a run.
#include "setup/iis_adapter.h"

#include "actions/services/iis_sites.h"

// QEL_AHADMIN_WRAPPER and QEL_AHADMIN_WRAPPER_EX name the built libraries (setup/CMakeLists.txt).
asm(".pushsection .rodata\n"
    ".balign 16\n"
    "qel_ahadmin_wrapper_begin:\n"
    ".incbin \"" QEL_AHADMIN_WRAPPER "\"\n"
    "qel_ahadmin_wrapper_end:\n"
    ".balign 16\n"
    "qel_ahadmin_wrapper_ex_begin:\n"
    ".incbin \"" QEL_AHADMIN_WRAPPER_EX "\"\n"
    "qel_ahadmin_wrapper_ex_end:\n"
    ".popsection\n"
    ".pushsection .data.rel.ro\n"
    ".balign 8\n"
    ".global qel_ahadmin_images\n"
    "qel_ahadmin_images:\n"
    ".quad qel_ahadmin_wrapper_begin, qel_ahadmin_wrapper_end, qel_ahadmin_wrapper_ex_begin, qel_ahadmin_wrapper_ex_end\n"
    ".popsection\n");

extern "C" const char* const qel_ahadmin_images[4];

namespace setup {

void InstallIisHelperImages() {
  const char* const* p = qel_ahadmin_images;
  actions::SetIISHelperImages(std::string_view(p[0], static_cast<size_t>(p[1] - p[0])),
                              std::string_view(p[2], static_cast<size_t>(p[3] - p[2])));
}

}  // namespace setup
