// The cloud store stand-in behind the sub-systems' cloud backup interfaces: the
// host service "QuillonCloudMgt.svr" (IQuillonCloudMgt) and the IQuillonCloudInf
// it hands out per sub-system and company. The store is a folder outside the
// agency root, named by host.ini [Cloud] Store (an absolute path):
//
//   <store>/<nsrsbh>/<account>/account.ini   [Account] Password (salted PBKDF2 of
//                                            the password the module hands over),
//                                            Mobile (the bound number), Opened (1/0),
//                                            Code, CodeMobile (the last code sent)
//   <store>/<nsrsbh>/<account>/<code>/<entry>.zip   the entry's backed-up rows
//                                            with its version line (cloud_data.h)
//   <store>/SmsCodes.ini                     [Codes] <mobile>=<code>: the codes
//                                            "sent", in place of an SMS
//
// host.ini [Cloud] UploadResult (default 0): a non-zero value makes every upload
// fail with it; RestoreDelayMs (default 0): a pause per entry inside the restore's
// transaction.
#pragma once

namespace ktrx::host {

// Registers "QuillonCloudMgt.svr" (done at load).
void RegisterQuillonCloud();

}  // namespace ktrx::host
