// The conversion of a stored input invoice into the unified declaration form the
// declaration sub-application "67" reads.
//
// Stored form (the invoice service's):
//   <fp><fpdm/><fphm/><kprq/><fplx/><xfsbh/><xfmc/><gfsbh/><gfmc/><je/><se/><slv/>
//       <zfbz/><mxxx><mx><hwmc/><ggxh/><dw/><sl/><dj/><je/><slv/><se/></mx>...</mxxx></fp>
// Unified form:
//   <tysbfp nsrsbh="<number>" hzqnsrsbh="<number before the certificate change>">
//     <fpxx fpdm fphm kprq fplx xfsbh xfmc gfsbh gfmc je se slv zfbz>
//       <mx hwmc ggxh dw sl dj je slv se/>...
//     </fpxx>
//   </tysbfp>
#pragma once

#include <string>

namespace ktrx {

// False with the reason in error (output empty) when the text is not a stored
// invoice, lacks its code or number, or was issued to a buyer other than the
// company (its number or, when given, its number before the certificate change).
bool GdToTysbXml(const std::string& text, const std::string& nsrsbh, const std::string& oldNsrsbh,
                 std::string& output, std::string& error);

}  // namespace ktrx
