/*
 * Holds a compiler's vocabulary as four constant tables that tie spellings, numeric opcodes and
 * listing names together, and answers look-ups in both directions. Two small templates scan a
 * single table for a spelling or a code, and the public functions chain these scans across the
 * tables. Each function has its own table order, which matters because the tables overlap: the
 * same spelling can carry two codes, and the same code can have two spellings. The whole set can
 * also be handed out as pointers with counts, for callers that need the compile actions or one
 * particular table. Nothing here is written after initialisation, so no call order is needed.
 */
#include "vemtic_ps_keywords/pscomp_keywords.h"

#include <cstring>

namespace {

// Generated once from the vocabulary list; keep the order: look-ups return the first match.
const PsOperatorEntry kOperatorTable[] = {
    {"moveto", 0x7B03, "MOVETO", PsCompileAction::Emit},
    {"lineto", 0x7B05, "LINETO", PsCompileAction::Emit},
    {"curveto", 0x7B0C, "CURVETO", PsCompileAction::Emit},
    {"show_utf8", 0x7E00, "SHOW", PsCompileAction::Emit},
    {"stroke", 0x7B0F, "STROKE", PsCompileAction::Emit},
    {"matrix", 0x7A04, "MATRIX", PsCompileAction::Emit},
    {"currentmatrix", 0x7A03, "CURRENTMATRIX", PsCompileAction::Emit},
    {"currentmatrix_nlw", 0x7A0E, "CURRENTMAT_NLW", PsCompileAction::Emit},
    {"setmatrix", 0x7A05, "SETMATRIX", PsCompileAction::Emit},
    {"setmatrix_nlw", 0x7A0F, "SETMATRIX_NLW", PsCompileAction::Emit},
    {"setlinewidth", 0x7901, "SETLINEWIDTH", PsCompileAction::Emit},
    {"setlinewidth_nlw", 0x7907, "SETLINEW_NLW", PsCompileAction::Emit},
    {"currentlinewidth", 0x7911, "CURRENTLINEWIDTH", PsCompileAction::Emit},
    {"translate", 0x7A06, "TRANSLATE", PsCompileAction::Emit},
    {"currentcolor", 0x7903, "CURRENTCOLOR", PsCompileAction::Emit},
    {"currentlinecap", 0x7908, "CURRENTLINECAP", PsCompileAction::Emit},
    {"setcolor", 0x7904, "SETCOLOR", PsCompileAction::Emit},
    {"add", 0x7200, "ADD", PsCompileAction::Emit},
    {"sub", 0x7201, "SUB", PsCompileAction::Emit},
    {"pop", 0x7110, "POP", PsCompileAction::Emit},
    {"rotate", 0x7A09, "ROTATE", PsCompileAction::Emit},
    {"mul", 0x7202, "MUL", PsCompileAction::Emit},
    {"div", 0x7203, "DIV", PsCompileAction::Emit},
    {"dup", 0x7112, "DUP", PsCompileAction::Emit},
    {"exp", 0x7221, "EXP", PsCompileAction::Emit},
    {"bitshift", 0x7222, "BITSHIFT", PsCompileAction::Emit},
    {"neg", 0x7206, "NEG", PsCompileAction::Emit},
    {"and", 0x7608, "AND", PsCompileAction::Emit},
    {"stringwidth", 0x7E01, "STRINGWIDTH", PsCompileAction::Emit},
    {"strw", 0x7E03, "STRW", PsCompileAction::Emit},
    {"strh", 0x7E04, "STRH", PsCompileAction::Emit},
    {"strhl", 0x7E05, "STRHL", PsCompileAction::Emit},
    {"mousedown", 0x7060, "MOUSEDOWN", PsCompileAction::Emit},
    {"mouseup", 0x7061, "MOUSEUP", PsCompileAction::Emit},
    {"mouseposition", 0x7064, nullptr, PsCompileAction::Emit},
    {"mouseflick", 0x7067, nullptr, PsCompileAction::Emit},
    {"keypressed", 0x7062, "KEYPRESSED", PsCompileAction::Emit},
    {"strwh", 0x7E06, "STRWH", PsCompileAction::Emit},
    {"gt", 0x7603, "GT", PsCompileAction::Emit},
    {"or", 0x7609, "OR", PsCompileAction::Emit},
    {"lt", 0x7605, "LT", PsCompileAction::Emit},
    {"rectfill", 0x7B08, "RECTFILL", PsCompileAction::Emit},
    {"ncvs", 0x7716, "NCVS", PsCompileAction::Emit},
    {"rlineto", 0x7B06, "RLINETO", PsCompileAction::Emit},
    {"eq", 0x7600, "EQ", PsCompileAction::Emit},
    {"rmoveto", 0x7B04, "RMOVETO", PsCompileAction::Emit},
    {"eofill", 0x7B09, "EOFILL", PsCompileAction::Emit},
    {"cvi", 0x7710, "CVI", PsCompileAction::Emit},
    {"ge", 0x7602, "GE", PsCompileAction::Emit},
    {"not", 0x760A, "NOT", PsCompileAction::Emit},
    {"index", 0x7114, "INDEX", PsCompileAction::Emit},
    {"arc", 0x7B0B, "ARC", PsCompileAction::Emit},
    {"arcn", 0x7B12, "ARCN", PsCompileAction::Emit},
    {"string", 0x7500, "STRINGPS", PsCompileAction::Emit},
    {"get", 0x7302, "PSGET", PsCompileAction::Emit},
    {"abs", 0x7205, "ABS", PsCompileAction::Emit},
    {"le", 0x7604, "LE", PsCompileAction::Emit},
    {"setflash", 0x7072, "SETFLASH", PsCompileAction::Emit},
    {"rectstroke", 0x7B07, "RECTSTROKE", PsCompileAction::Emit},
    {"itransform", 0x7A0D, "ITRANSFORM", PsCompileAction::Emit},
    {"length", 0x7501, "LENGTH", PsCompileAction::Emit},
    {"mod", 0x7208, "MOD", PsCompileAction::Emit},
    {"put", 0x7301, "PSPUT", PsCompileAction::Emit},
    {"setmessageack", 0x7077, "SETMSGACK", PsCompileAction::Emit},
    {"nncvs", 0x7717, "NNCVS", PsCompileAction::Emit},
    {"ineofill", 0x7C00, "INEOFILL", PsCompileAction::Emit},
    {"gettime", 0x7078, "GETTIME", PsCompileAction::Emit},
    {"settime", 0x707F, "SETTIME", PsCompileAction::Emit},
    {"setrgbcolor", 0x7900, "SETRGBCOLOR", PsCompileAction::Emit},
    {"gradient_linear", 0x7912, "GRADIENTLINEAR", PsCompileAction::Emit},
    {"gradient_radial", 0x7913, "GRADIENTRADIAL", PsCompileAction::Emit},
    {"gradient_size", 0x7916, "GRADIENTSIZE", PsCompileAction::Emit},
    {"gradient_bounding_box", 0x7917, "GRADIENTBOUNDINGBOX", PsCompileAction::Emit},
    {"gradient_color_stop_rgb", 0x7914, "GRADIENTCOLORSTOPRGB", PsCompileAction::Emit},
    {"gradient_color_stop_rgba", 0x7915, "GRADIENTCOLORSTOPRGBA", PsCompileAction::Emit},
    {"gradient_finish", 0x7918, "GRADIENTFINISH", PsCompileAction::Emit},
    {"gradient_set", 0x7919, "GRADIENTSET", PsCompileAction::Emit},
    {"initmatrix", 0x7A00, "INITMATRIX", PsCompileAction::Emit},
    {"transform", 0x7A0B, "TRANSFORM", PsCompileAction::Emit},
    {"dtransform", 0x7A0C, "DTRANSFORM", PsCompileAction::Emit},
    {"copy", 0x7113, "COPY", PsCompileAction::Emit},
    {"round", 0x7207, "ROUND", PsCompileAction::Emit},
    {"ne", 0x7601, "NE", PsCompileAction::Emit},
    {"xor", 0x760B, "XOR", PsCompileAction::Emit},
    {"currentpoint", 0x7B02, "CURRENTPOINT", PsCompileAction::Emit},
    {"erasepage", 0x7B0A, "ERASEPAGE", PsCompileAction::Emit},
    {"copypage", 0x7B0D, "COPYPAGE", PsCompileAction::Emit},
    {"strcat", 0x7502, "STRCAT", PsCompileAction::Emit},
    {"search", 0x7507, "SEARCH", PsCompileAction::Emit},
    {"strdelpos", 0x7503, "STRDELPOS", PsCompileAction::Emit},
    {"array", 0x7300, "ARRAY", PsCompileAction::Array},
    {"exec", 0x7706, "EXEC", PsCompileAction::Emit},
    {"quit", 0x7707, "QUIT", PsCompileAction::Emit},
    {"cvx", 0x7713, "CVX", PsCompileAction::Emit},
    {"cvn", 0x7718, "CVN", PsCompileAction::Cvn},
    {"cvn_glodemand", 0x7719, "CVN_GLODEMAND", PsCompileAction::CvnGlodemand},
    {"languagelevel", 0x7F00, "LANGUAGELEVEL", PsCompileAction::Emit},
    {"product", 0x7F01, "PRODUCT", PsCompileAction::Emit},
    {"showimage", 0x707A, "SHOWIMAGE", PsCompileAction::Emit},
    {"realtime", 0x7F10, "REALTIME", PsCompileAction::Emit},
    {"realtime_sec", 0x7F11, "REALTIME_SEC", PsCompileAction::Emit},
    {"beep", 0x7070, "PSBEEP", PsCompileAction::Emit},
    {"multibeep", 0x7073, "MULTIBEEP", PsCompileAction::Emit},
    {"splitstring", 0x7074, "SPLIT", PsCompileAction::Emit},
    {"getmessagestate", 0x7076, "GETMSGSTAT", PsCompileAction::Emit},
    {"getmessagetext", 0x7075, "GETMSGTXT", PsCompileAction::Emit},
    {"getmessageinfo", 0x707E, "GETMSGINFO", PsCompileAction::Emit},
    {"getdate", 0x7079, "GETDATE", PsCompileAction::Emit},
    {"splitdtstr", 0x7080, "SPLITDTSTR", PsCompileAction::Emit},
    {"catdtstr", 0x7081, "CATDTSTR", PsCompileAction::Emit},
    {"currentrgbcolor", 0x7902, "CURRENTRGBCOLOR", PsCompileAction::Emit},
    {"setdash", 0x7920, nullptr, PsCompileAction::Emit},
    {"roll", 0x7115, "ROLL", PsCompileAction::Emit},
    {"clear", 0x7116, "CLEAR", PsCompileAction::Emit},
    {"count", 0x7117, "COUNT", PsCompileAction::Emit},
    {"type", 0x7118, "TYPE", PsCompileAction::Emit},
    {"idiv", 0x7204, "IDIV", PsCompileAction::Emit},
    {"sin", 0x7210, "SIN", PsCompileAction::Emit},
    {"atan", 0x7209, "ATAN", PsCompileAction::Emit},
    {"cos", 0x7211, "COS", PsCompileAction::Emit},
    {"rand", 0x7220, "RAND", PsCompileAction::Emit},
    {"showpage", 0x7B0E, "SHOWPAGE", PsCompileAction::Emit},
    {"stack", 0x7038, "STACK", PsCompileAction::Emit},
    {"strget", 0x7506, "STRGET", PsCompileAction::Emit},
    {"cvr", 0x7715, "CVR", PsCompileAction::Emit},
    {"cvs", 0x7711, "CVS", PsCompileAction::Emit},
    {"cvrs", 0x7712, "CVRS", PsCompileAction::Emit},
    {"sound", 0x7071, "SOUND", PsCompileAction::Emit},
    {"newpath", 0x7B00, "NEWPATH", PsCompileAction::Emit},
    {"closepath", 0x7B01, "CLOSEPATH", PsCompileAction::Emit},
    {"setlinecap", 0x7905, "SETLINECAPPS", PsCompileAction::Emit},
    {"setlinejoin", 0x7906, "SETLINEJOINPS", PsCompileAction::Emit},
    {"scale", 0x7A07, "SCALE", PsCompileAction::Emit},
    {"scale_nlw", 0x7A08, "SCALE_NLW", PsCompileAction::Emit},
    {"setsysparam", 0x707C, "SETSYSPARAM", PsCompileAction::Emit},
    {"sqrt", 0x7212, "PS_SQRT", PsCompileAction::Emit},
    {"log", 0x7213, "PS_LOG", PsCompileAction::Emit},
    {"ln", 0x7214, "PS_LN", PsCompileAction::Emit},
    {"fill", 0x7B13, "FILL", PsCompileAction::Emit},
    {"getflashstate", 0x707B, "GETFLASHSTATE", PsCompileAction::Emit},
    {"getsysparam", 0x707D, "GETSYSPARAM", PsCompileAction::Emit},
    {"selectfont", 0x7E02, "SELECTFONT", PsCompileAction::SelectFont},
    {"breakpoint", 0x703D, "BREAKPOINT", PsCompileAction::NoCode},
    {"def", 0x7410, "DEF", PsCompileAction::Def},
    {"repeat", 0x7704, "REPEAT", PsCompileAction::Reject},
    {"loop", 0x7703, "LOOP", PsCompileAction::Reject},
    {"if", 0x7022, "END_IF", PsCompileAction::Reject},
    {"ifelse", 0x7023, "END_IFELSE", PsCompileAction::Reject},
    {"true", 0x7606, "PUSHTRUE", PsCompileAction::True},
    {"false", 0x7607, "PUSHFALSE", PsCompileAction::False},
    {"exit", 0x7705, "EXIT", PsCompileAction::Exit},
    {"exch", 0x7111, "EXCH", PsCompileAction::Exch},
    {"store", 0x7411, "STORE", PsCompileAction::Store},
    {"run", 0x7724, "RUN", PsCompileAction::Run},
    {"setcharwidth", 0x7910, "SETCHARWIDTH", PsCompileAction::SetCharWidth},
    {"sqlselect", 0x703E, "SQLSELECT", PsCompileAction::Emit},
    {"sqlview", 0x703F, "SQLVIEW", PsCompileAction::Emit},
    {"sqlstate", 0x7040, "SQLSTATE", PsCompileAction::Emit},
    {"begin", 0x8400, "NOP_BEG", PsCompileAction::NoCode},
    {"end", 0x8401, "NOP_END", PsCompileAction::NoCode},
};
// These rows use the operator row type although they all carry NoCode. Their codes are not shared
// with the other three tables, so a hit here is unambiguous whatever is searched before it. Within
// the table 0x8102 occurs twice, for "%?dflt" and "%?dfl": translating that code back gives
// "%?dflt" because its row comes first, and swapping the two rows would change the spelling that
// callers get.
const PsOperatorEntry kSpecialCommentTable[] = {
    {"%?bbox", 0x8000, "COMMENT_BBOX", PsCompileAction::NoCode},
    {"%?brief", 0x8001, "COMMENT_BRIEF", PsCompileAction::NoCode},
    {"%?class", 0x8002, "COMMENT_CLASS", PsCompileAction::NoCode},
    {"%?coldef", 0x8003, "COMMENT_COLDEF", PsCompileAction::NoCode},
    {"%?date", 0x8004, "COMMENT_DATE", PsCompileAction::NoCode},
    {"%?fn", 0x8005, "COMMENT_FN", PsCompileAction::NoCode},
    {"%?fontbegin", 0x8006, "COMMENT_FONTBEGIN", PsCompileAction::NoCode},
    {"%?fontbreak", 0x8007, "COMMENT_FONTBREAK", PsCompileAction::NoCode},
    {"%?fontend", 0x801A, "COMMENT_FONTEND", PsCompileAction::NoCode},
    {"%?fontdef", 0x8008, "COMMENT_FONTDEF", PsCompileAction::NoCode},
    {"%?fontfile", 0x8009, "COMMENT_FONTFILE", PsCompileAction::NoCode},
    {"%?head", 0x800A, "COMMENT_HEAD", PsCompileAction::NoCode},
    {"%?ide_ver", 0x800B, "COMMENT_IDE_VER", PsCompileAction::NoCode},
    {"%?library", 0x800C, "COMMENT_LIBRARY", PsCompileAction::NoCode},
    {"%?manual_beg", 0x800D, "COMMENT_MANUAL_BEG", PsCompileAction::NoCode},
    {"%?manual_end", 0x800E, "COMMENT_MANUAL_END", PsCompileAction::NoCode},
    {"%?term_beg", 0x8022, "COMMENT_TERM_BEG", PsCompileAction::NoCode},
    {"%?term_end", 0x8023, "COMMENT_TERM_END", PsCompileAction::NoCode},
    {"%?page", 0x800F, "COMMENT_PAGE", PsCompileAction::NoCode},
    {"%?partdef", 0x8010, "COMMENT_PARTDEF", PsCompileAction::NoCode},
    {"%?touchdef", 0x801B, "COMMENT_TOUCHDEF", PsCompileAction::NoCode},
    {"%?partend", 0x8011, "COMMENT_PARTEND", PsCompileAction::NoCode},
    {"%?proj_info", 0x8012, "COMMENT_PROJ_INFO", PsCompileAction::NoCode},
    {"%?proj_name", 0x8013, "COMMENT_PROJ_NAME", PsCompileAction::NoCode},
    {"%?proj_ver", 0x8014, "COMMENT_PROJ_VER", PsCompileAction::NoCode},
    {"%?projecthead", 0x8015, "COMMENT_PROJECTHEAD", PsCompileAction::NoCode},
    {"%?subproc", 0x8016, "COMMENT_SUBPROC", PsCompileAction::NoCode},
    {"%?usercode_beg", 0x8017, "COMMENT_USERCODE_BEG", PsCompileAction::NoCode},
    {"%?usercode_end", 0x8018, "COMMENT_USERCODE_END", PsCompileAction::NoCode},
    {"%?version", 0x8019, "COMMENT_VERSION", PsCompileAction::NoCode},
    {"%?use", 0x8100, "COMMENT_USE", PsCompileAction::NoCode},
    {"%?type", 0x8101, "COMMENT_TYPE", PsCompileAction::NoCode},
    {"%?dflt", 0x8102, "COMMENT_DFLT", PsCompileAction::NoCode},
    {"%?dfl", 0x8102, "COMMENT_DFLT", PsCompileAction::NoCode},
    {"%!PS", 0x801E, "COMMENT_PSHEAD", PsCompileAction::NoCode},
    {"%?Vemtic_ver", 0x801F, "COMMENT_VEMVER", PsCompileAction::NoCode},
    {"%!proc", 0x8020, "COMMENT_PROC", PsCompileAction::NoCode},
    {"%?main", 0x8021, "COMMENT_MAIN", PsCompileAction::NoCode},
    {"%?position", 0x8025, "COMMENT_POSITION", PsCompileAction::NoCode},
    {"%?scale", 0x8026, "COMMENT_SCALING_MODE", PsCompileAction::NoCode},
    {"%?region", 0x8027, "COMMENT_START_OUTLINE_REGION", PsCompileAction::NoCode},
    {"%?endregion", 0x8028, "COMMENT_END_OUTLINE_REGION", PsCompileAction::NoCode},
};
// Eight of these ten words have the same code here as in the operator table. The exceptions are
// "if" and "ifelse": here they are 0x7700 and 0x7701, the codes that the internal table lists as
// "if_begin" and "ifelse_begin", while the operator table gives them 0x7022 and 0x7023. Code that
// needs the 0x7700 meaning of "if" has to read this table directly, since the general keyword
// look-up finds another row first.
const PsKeywordEntry kDefinitionWordTable[] = {
    {"def", 0x7410, "DEF"},
    {"repeat", 0x7704, "REPEAT"},
    {"loop", 0x7703, "LOOP"},
    {"if", 0x7700, "IF"},
    {"ifelse", 0x7701, "IFELSE"},
    {"true", 0x7606, "PUSHTRUE"},
    {"false", 0x7607, "PUSHFALSE"},
    {"exit", 0x7705, "EXIT"},
    {"exch", 0x7111, "EXCH"},
    {"store", 0x7411, "STORE"},
};
// Six codes here also belong to operators: 0x7022, 0x7023, 0x7500, 0x7606, 0x7607 and 0x7F01. For
// 0x7500, 0x7606 and 0x7607 the spelling differs, for example "push_true" here against "true"
// there, so the table that is searched first decides which word a code turns into. The listing
// names of all six agree in both tables and should be kept equal when a row is edited.
const PsKeywordEntry kInternalCodeTable[] = {
    {"nop", 0x7000, "NOPERATION"},
    {"intprtab", 0x7001, "INTPRTAB"},
    {"var_begin", 0x7010, "DEF_BEGIN"},
    {"exch_dummy", 0x7020, "EXCH_DUMMY"},
    {"push_num_intern", 0x7021, "PUSH_i_hide"},
    {"if_begin", 0x7700, "IF"},
    {"ifelse_begin", 0x7701, "IFELSE"},
    {"else_begin", 0x7702, "ELSE_BEGIN"},
    {"loop_begin", 0x7024, "LOOP_BEGIN"},
    {"repeat_begin", 0x7025, "REPEAT_BEGIN"},
    {"proc_name", 0x7026, "PROC_NAME"},
    {"proc_info", 0x7027, "PROC_INFO"},
    {"proc_bbox", 0x7028, "PROC_BBOX"},
    {"colorcall", 0x7029, "COLORCALL"},
    {"fontcall", 0x702A, "FONTCALL"},
    {"goto_isindef", 0x7031, "GOTO_IsInDef"},
    {"return", 0x7032, "RETURN"},
    {"proc_begin", 0x7033, "PROC_BEGIN"},
    {"push_varindex", 0x7034, "PUSH_VarIndex"},
    {"lib_name", 0x7035, "LIBNAME"},
    {"lib_ver", 0x7036, "LIBVER"},
    {"lib_file", 0x7037, "LIBFILE"},
    {"pline_begin", 0x7039, "PLINEBEG"},
    {"pline_end", 0x703A, "PLINEEND"},
    {"proc_font", 0x703B, "FONTPROC"},
    {"proc_subproc", 0x703C, "SUBPROC"},
    {"sel_begin", 0x7045, "SELBEGIN"},
    {"sel_end", 0x7046, "SELEND"},
    {"edges_begin", 0x7047, "EDGESBEGIN"},
    {"edges_end", 0x7048, "EDGESEND"},
    {"head", 0x7050, "HEAD"},
    {"proj_head", 0x7051, "PROJHEAD"},
    {"library", 0x7052, "LIBRARY"},
    {"part_begin", 0x7053, "PART"},
    {"part_end", 0x7054, "PARTEND"},
    {"page", 0x7055, "PAGE"},
    {"main", 0x7056, "MAIN"},
    {"manual_begin", 0x7057, "MANUAL_BEG"},
    {"manual_end", 0x7058, "MANUAL_END"},
    {"term_begin", 0x7059, "TERM_BEG"},
    {"term_end", 0x705A, "TERM_END"},
    {"usercode_begin", 0x7065, "USERCODE_BEG"},
    {"usercode_end", 0x7066, "USERCODE_END"},
    {"push_number", 0x7100, "PUSH_num"},
    {"push_number_real", 0x7106, "PUSH_f"},
    {"push_boolean", 0x7101, "PUSH_b"},
    {"push_array", 0x7102, "PUSH_array"},
    {"push_string", 0x7103, "PUSH_s"},
    {"push_matrix", 0x7104, "PUSH_m"},
    {"push_variable", 0x7105, "PUSH_v"},
    {"stringps", 0x7500, "STRINGPS"},
    {"push_true", 0x7606, "PUSHTRUE"},
    {"push_false", 0x7607, "PUSHFALSE"},
    {"run_begin", 0x7721, "RUN_BEGIN"},
    {"run_end", 0x7722, "RUN_END"},
    {"identmatrix1", 0x7A01, "IDENTMATRIX1"},
    {"identmatrix0", 0x7A02, "IDENTMATRIX0"},
    {"product", 0x7F01, "PRODUCT"},
    {"goto", 0x7030, "GOTO"},
    {"exit_repeat", 0x7723, "EXIT_REPEAT"},
    {"if", 0x7022, "END_IF"},
    {"ifelse", 0x7023, "END_IFELSE"},
    {"optimisation_curveto", 0x8301, "CURVETO_OPTIMISED"},
    {"brace_open", 0x8210, "BRACE_OPEN"},
    {"bracket_open", 0x8212, "BRACKET_OPEN"},
    {"bracket_close", 0x8213, "BRACKET_CLOSE"},
    {"array_decl", 0x8214, "ARRAY_DECL"},
    {"vardef_spec", 0x8227, "VARDEF_SPEC"},
    {"def_spec", 0x8228, "ADD_DEF_SPEC"},
    {"%comment", 0x8024, "COMMENT_"},
};

// Takes the array by reference so that its length is deduced from the type. A plain pointer does
// not match the parameter and fails to compile, where a sizeof division would quietly give a wrong
// count. Rows can therefore be added to a table without updating a number anywhere.
template <typename Entry, std::size_t N>
constexpr std::size_t Count(const Entry (&)[N]) {
  return N;
}

// The initialisers are positional and must follow the member order of PsKeywordTables. Operators
// and special comments share one row type, and definition words and internal codes share another,
// so exchanging two such tables would still compile and would only show up as wrong look-ups. All
// values are constant expressions, so the structure is filled before any dynamic initialisation
// runs and can be used from the constructors of static objects in other units.
const PsKeywordTables kTables = {kOperatorTable,       Count(kOperatorTable),       kSpecialCommentTable,
                                 Count(kSpecialCommentTable), kDefinitionWordTable, Count(kDefinitionWordTable),
                                 kInternalCodeTable,   Count(kInternalCodeTable)};

// A template because the tables have two unrelated row types that have only the members keyword,
// opcode and mnemonic in common. The keyword must not be null, as it goes straight to strcmp; the
// public caller checks that beforehand. The result points into the static table and stays valid
// for the whole run.
template <typename Entry>
const Entry* FindKeyword(const Entry* table, std::size_t count, const char* keyword) {
  // A linear scan from the front, since the rows are not sorted by spelling. A binary search would
  // need sorted rows and would lose the rule that the earlier of two equal rows wins.
  for (std::size_t i = 0; i < count; ++i) {
    // Compares the full string with case, so "MoveTo" or "move" does not find "moveto". The
    // keyword must be terminated exactly at its end; a pointer into the middle of source text
    // would be compared together with whatever follows the word.
    if (std::strcmp(table[i].keyword, keyword) == 0) return &table[i];
  }
  return nullptr;
}

// The counterpart for codes. It stops at the first row with the code even if that row has a null
// mnemonic, so a caller that wants a name has to test the mnemonic itself.
template <typename Entry>
const Entry* FindOpcode(const Entry* table, std::size_t count, uint32_t opcode) {
  for (std::size_t i = 0; i < count; ++i) {
    if (table[i].opcode == opcode) return &table[i];
  }
  return nullptr;
}

}  // namespace

// Returns a reference to the one static instance, so nothing is copied and nothing has to be
// released. Callers that iterate must use the counts, because the tables have no terminating row.
const PsKeywordTables& pscomp_keyword_tables() { return kTables; }

// Tries three tables in turn and returns the code of the first hit. The codes in these tables are
// small positive numbers, the largest being 0x8401, so the conversion to a signed value is exact
// and a real code cannot be confused with -1. A null keyword gives the same -1 as an unknown one.
int32_t pscomp_keyword_to_opcode(const char* keyword) {
  if (!keyword) return -1;
  // Searching this table first settles the words with two codes. For "if" the scan finds 0x7022
  // here and returns; with the definition words first the result would be 0x7700, which is the
  // code of "if_begin".
  if (auto* e = FindKeyword(kInternalCodeTable, Count(kInternalCodeTable), keyword)) return static_cast<int32_t>(e->opcode);
  // Reached by words such as "def" or "repeat", which the internal table lacks. Their codes equal
  // those in the operator table, so for them it makes no difference which of the two remaining
  // tables answers.
  if (auto* e = FindKeyword(kDefinitionWordTable, Count(kDefinitionWordTable), keyword)) return static_cast<int32_t>(e->opcode);
  if (auto* e = FindKeyword(kOperatorTable, Count(kOperatorTable), keyword)) return static_cast<int32_t>(e->opcode);
  // Special comments such as "%?bbox" end up here as well. The one spelling with a percent sign
  // that does get a code is "%comment", because it is a row of the internal table.
  return -1;
}

// Translates a code back to a spelling. This is not a strict inverse of the keyword look-up:
// "push_true" gives 0x7606, but 0x7606 comes back as "true". The returned text is a static string
// that the caller must not free.
int pscomp_opcode_to_keyword(uint32_t opcode, const char** keyword) {
  if (!keyword) return 0;
  // Collects the result of whichever branch matches. The row pointers cannot share one variable,
  // since the tables have different row types.
  const char* found = nullptr;
  // Operators go first so that a shared code yields the word used in source text: 0x7500 becomes
  // "string" and not "stringps". A code such as 0x7700, which no operator has, falls through to
  // the internal table and becomes "if_begin".
  if (auto* e = FindOpcode(kOperatorTable, Count(kOperatorTable), opcode)) {
    found = e->keyword;
  } else if (auto* e2 = FindOpcode(kInternalCodeTable, Count(kInternalCodeTable), opcode)) {
    found = e2->keyword;
  } else if (auto* e3 = FindOpcode(kSpecialCommentTable, Count(kSpecialCommentTable), opcode)) {
    found = e3->keyword;
  } else if (auto* e4 = FindOpcode(kDefinitionWordTable, Count(kDefinitionWordTable), opcode)) {
    found = e4->keyword;
  }
  // The output is written only after a match, so on a return of 0 the caller's pointer keeps its
  // former value and must not be taken for a result.
  if (!found) return 0;
  *keyword = found;
  return 1;
}

// Looks for a listing name and not just for a row, so a row with a null mnemonic does not end the
// search. Where tables share a code they also give it the same name, so the search order does not
// affect the present results; it would as soon as one of these names were changed in a single
// table. A null return therefore covers both an unknown code and a known code without a name, and
// callers must check for it before printing.
const char* pscomp_opcode_mnemonic(uint32_t opcode) {
  if (auto* e = FindOpcode(kInternalCodeTable, Count(kInternalCodeTable), opcode); e && e->mnemonic) return e->mnemonic;
  // Written as a loop because FindOpcode would stop at the first row with the code, named or not.
  // Here an unnamed row is passed over and a later row with the same code could still supply the
  // name. For 0x7B03 the first row matches and gives "MOVETO".
  for (std::size_t i = 0; i < Count(kOperatorTable); ++i) {
    if (kOperatorTable[i].opcode == opcode && kOperatorTable[i].mnemonic) return kOperatorTable[i].mnemonic;
  }
  // The same scan over the special comments. Both rows of 0x8102 have the name "COMMENT_DFLT", so
  // the shorter spelling "%?dfl" is listed under the same name as "%?dflt".
  for (std::size_t i = 0; i < Count(kSpecialCommentTable); ++i) {
    if (kSpecialCommentTable[i].opcode == opcode && kSpecialCommentTable[i].mnemonic) return kSpecialCommentTable[i].mnemonic;
  }
  if (auto* e = FindOpcode(kDefinitionWordTable, Count(kDefinitionWordTable), opcode); e && e->mnemonic) return e->mnemonic;
  // Codes 0x7064, 0x7067 and 0x7920 arrive here although they belong to operators, because their
  // rows have no mnemonic and no other table lists them. For these, pscomp_opcode_to_keyword still
  // succeeds, with "mouseposition" for 0x7064, so a caller can fall back on the keyword.
  return nullptr;
}
