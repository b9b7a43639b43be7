// The one list of everything the library exports. Programs bind by ordinal,
// so an ordinal here never changes once published. The linker version script,
// the Windows .def file and the export check are all generated from this list.
//
// WRENMAIL_EXPORT(ordinal, name)          one function under one name
// WRENMAIL_ALIAS(ordinal, name, target)   a second name for an exported function
// WRENMAIL_EXTENSION(ordinal, name)       a function beyond the numbered set;
//                                         callers import it by name, and its
//                                         ordinal lies above the numbered range
//                                         so that no unused ordinal is taken
//
// Ordinals 1, 38 to 50 and 61 are not used; extensions start at 100.

#define WRENMAIL_EXPORTS(X_EXPORT, X_ALIAS, X_EXTENSION)  \
  X_EXPORT(2, smtp_Abort)                                 \
  X_EXPORT(3, smtp_AddAttachFile)                         \
  X_EXPORT(4, smtp_Bcc)                                   \
  X_EXPORT(5, smtp_Cc)                                    \
  X_EXPORT(6, smtp_CloseData)                             \
  X_EXPORT(7, smtp_Expand)                                \
  X_EXPORT(8, smtp_InitMail)                              \
  X_EXPORT(9, smtp_GetReply)                              \
  X_EXPORT(10, smtp_Help)                                 \
  X_EXPORT(11, smtp_LastMsg)                              \
  X_EXPORT(12, smtp_LoginMail)                            \
  X_EXPORT(13, smtp_MailBodyText)                         \
  X_EXPORT(14, smtp_Noop)                                 \
  X_EXPORT(15, smtp_OpenData)                             \
  X_EXPORT(16, smtp_Quit)                                 \
  X_EXPORT(17, smtp_ReplyCode)                            \
  X_EXPORT(18, smtp_SendMail)                             \
  X_EXPORT(19, smtp_Subject)                              \
  X_EXPORT(20, smtp_To)                                   \
  X_EXPORT(21, smtp_Verify)                               \
  X_EXPORT(22, smtp_WriteData)                            \
  X_EXPORT(23, smtp_WriteRawData)                         \
  X_EXPORT(24, smtp_Version)                              \
  X_EXPORT(25, smtp_EnableLog)                            \
  X_EXPORT(26, smtp_DisableLog)                           \
  X_EXPORT(27, smtp_Date)                                 \
  X_EXPORT(28, smtp_SetTimeZone)                          \
  X_EXPORT(29, smtp_SetTimeOut)                           \
  X_EXPORT(30, smtp_DefaultTimeOut)                       \
  X_EXPORT(31, smtp_SetFromAddr)                          \
  X_EXPORT(32, smtp_LoginMailPort)                        \
  X_EXPORT(33, smtp_SetCharSet)                           \
  X_EXPORT(34, smtp_SetProgressBar)                       \
  X_EXPORT(35, wrenmail_DefaultProgressBar)               \
  X_EXPORT(36, smtp_SetDefEncodeMethod)                   \
  X_EXPORT(37, wrenmail_SetTempDir)                       \
  X_EXPORT(51, pop3_DeleteMail)                           \
  X_EXPORT(52, pop3_GetAttachCount)                       \
  X_EXPORT(53, pop3_GetAttachedName)                      \
  X_EXPORT(54, pop3_GetAttachedType)                      \
  X_EXPORT(55, pop3_GetMailCc)                            \
  X_EXPORT(56, pop3_GetMailDate)                          \
  X_EXPORT(57, pop3_GetMailFrom)                          \
  X_EXPORT(58, pop3_GetMailHeader)                        \
  X_EXPORT(59, pop3_GetMailSubject)                       \
  X_EXPORT(60, pop3_GetMailSize)                          \
  X_EXPORT(62, pop3_GetMailTo)                            \
  X_EXPORT(63, pop3_GetReply)                             \
  X_EXPORT(64, pop3_GetResults)                           \
  X_EXPORT(65, pop3_LastMailRead)                         \
  X_ALIAS(66, pop3_LastMsg, smtp_LastMsg)                 \
  X_EXPORT(67, pop3_ListMails)                            \
  X_EXPORT(68, pop3_Login)                                \
  X_EXPORT(69, pop3_LoginMail)                            \
  X_EXPORT(70, pop3_MailStatus)                           \
  X_EXPORT(71, pop3_NewHandle)                            \
  X_EXPORT(72, pop3_Noop)                                 \
  X_EXPORT(73, pop3_OpenAttached)                         \
  X_EXPORT(74, pop3_OpenMailFile)                         \
  X_EXPORT(75, pop3_OpenReadBodyText)                     \
  X_EXPORT(76, pop3_QuickScanFile)                        \
  X_EXPORT(77, pop3_Quit)                                 \
  X_EXPORT(78, pop3_ReadAttached)                         \
  X_EXPORT(79, pop3_ReadBodyText)                         \
  X_EXPORT(80, pop3_ResetMail)                            \
  X_EXPORT(81, pop3_ResultsSize)                          \
  X_EXPORT(82, pop3_RetrieveMail)                         \
  X_EXPORT(83, pop3_RetrieveIntoFile)                     \
  X_EXPORT(84, pop3_SaveAttachedTo)                       \
  X_EXPORT(85, pop3_SetTimeOut)                           \
  X_EXPORT(86, pop3_LoginPort)                            \
  X_EXPORT(87, pop3_GetDispositionType)                   \
  X_EXPORT(88, pop3_GetDispositionFname)                  \
  X_EXPORT(89, pop3_GetPartHeaders)                       \
  X_EXPORT(90, pop3_GetHeaderField)                       \
  X_EXPORT(91, pop3_GetHeaderType)                        \
  X_EXPORT(92, pop3_GetParmValue)                         \
  X_EXPORT(93, pop3_QuickScanMail)                        \
  X_EXPORT(94, pop3_SetProgressBar)                       \
  X_EXPORT(95, pop3_GetMultipartCount)                    \
  X_EXPORT(96, pop3_ReadAttachedRaw)                      \
  X_EXTENSION(100, wrenmail_SetDisplay)                   \
  X_EXTENSION(101, wrenmail_SmtpLoginSecure)              \
  X_EXTENSION(102, wrenmail_Pop3LoginSecure)              \
  X_EXTENSION(103, wrenmail_SetCaFile)                    \
  X_EXTENSION(104, wrenmail_SetDisplayCancel)             \
  X_EXTENSION(105, wrenmail_DecodeHeaderText)             \
  X_EXTENSION(106, wrenmail_GetAttachedNameUtf8)          \
  X_EXTENSION(107, wrenmail_RetrieveIntoEml)
