// The opcode set: every opcode with its listing mnemonic, its inline operand words, the name of
// its handler and its name in error texts; the dispatch table built from it once for the whole
// program, and the name look-ups of the listing, the trace and the error reports.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <ostream>

#include "psd_steps.h"
#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/PSVars.h"
#include "vemtic_engine/RuntimeContainer.h"
#include "vemtic_engine/ps_opcodes.h"
#include "vemtic_engine/psd.h"

namespace {

using Handler = PsByteCodeInterpreter::Handler;

// One opcode as the dispatch table and the name look-ups see it. The fields are independent of
// each other: 0x7118 runs psd_type although its trace name is "unknown_function", and 0x7701 has a
// mnemonic and an error name but no handler. Changing one field therefore does not carry over to
// the others.
struct OpcodeRow {
  // Doubles as the index into the dispatch slots. SharedDispatchTable writes there without a range
  // test, so a row with a handler must have an opcode below PS_DISPATCH_SIZE.
  uint32_t opcode;
  const char* mnemonic;    // null: no listing name
  // The number is a statement about the handler and does not make it skip anything: EXIT has 1
  // here because psd_exit itself reads its distance with InlineWord. If a handler starts to take
  // more words, this number has to change with it, or a walk over the code with InlineOperandWords
  // loses its place.
  uint32_t operand_words;  // inline words the handler consumes
  // Need not be unique or match the mnemonic: SELBEGIN and CURRENTCOLOR both have "currentcolor",
  // since they run the same handler.
  const char* handler;     // name the trace shows for the slot ("unknown_function": none)
  // Used for comparing as well as for calling. InlineOpcodeIndex and GetOperatorName look for
  // equal pointers, and a handler entered directly is a different pointer from the same handler
  // entered through psd_checked.
  Handler fn;              // null: the slot keeps the unknown-operator handler
  const char* error_name;  // null: "unknown operator"
};

// Each row names its own handler: opcodes that share a listing or trace name may still behave
// differently (DEF by index, by name and on demand; STORE in both operand orders; PUSH_s of a
// constant and of a variable's value). Handlers that do not look at the operand stack's bounds
// themselves are entered through psd_checked with the entries they take and the room they need,
// so that no program can make them read or write outside the live area.
#define H(f) &PsByteCodeInterpreter::psd_##f
// The second number counts room beyond the entries taken, not the number of results. In
// PostScript, search makes up to 4 results out of 2 operands, hence C(search, 2, 2); stringwidth
// makes 2 out of 1, hence 1 and 1; transform gives back as many as it takes, hence 2 and 0. When a
// handler starts to read deeper or to push more, its numbers must be raised in each row that uses
// it. Rows with the same handler and the same numbers share one function, as CURRENTMATRIX and
// CURRENTMAT_NLW do.
#define C(f, needs, grows) &PsByteCodeInterpreter::psd_checked<&PsByteCodeInterpreter::psd_##f, needs, grows>
// Operators that fail as unknown by design.
constexpr Handler kNone = nullptr;

// An opcode may have one row at most: with two, the dispatch table would keep the later handler
// while FindRow would return the earlier row. The order of the rows also matters where several
// share a handler, because the search by handler in GetOperatorName takes the first: for
// psd_push_num that is the row of 0x7021, ahead of 0x7100. A row with kNone still has a use, as it
// gives the opcode its names and puts it among the DefinedOpcodes.
const OpcodeRow kOpcodes[] = {
    {0x7000, "NOPERATION", 0, "noperation", H(noperation), nullptr},
    {0x7001, "INTPRTAB", 0, "noperation", H(noperation), nullptr},
    {0x7010, "DEF_BEGIN", 0, "noperation", H(noperation), nullptr},
    {0x7020, "EXCH_DUMMY", 0, "exch_dummy", H(exch_dummy), nullptr},
    {0x7021, "PUSH_i_hide", 1, "push_num", H(push_num), "Operator Stack Overflow (PUSH_i_hide)"},
    {0x7022, "END_IF", 0, "noperation", H(noperation), nullptr},
    {0x7023, "END_IFELSE", 0, "noperation", H(noperation), nullptr},
    {0x7024, "LOOP_BEGIN", 0, "noperation", H(noperation), nullptr},
    {0x7025, "REPEAT_BEGIN", 0, "repeat_begin", H(repeat_begin), nullptr},
    {0x7026, "PROC_NAME", 1, "push_dummy", H(push_dummy), nullptr},
    {0x7027, "PROC_INFO", 1, "push_dummy", H(push_dummy), nullptr},
    {0x7028, "PROC_BBOX", 1, "push_dummy", H(push_dummy), nullptr},
    {0x7029, "COLORCALL", 1, "push_dummy", H(push_dummy), nullptr},
    {0x702A, "FONTCALL", 1, "push_dummy", H(push_dummy), nullptr},
    {0x7030, "GOTO", 0, "goto", H(goto), nullptr},
    {0x7031, "GOTO_IsInDef", 0, "goto", H(goto), nullptr},
    {0x7032, "RETURN", 0, "return", H(return), nullptr},
    {0x7033, "PROC_BEGIN", 1, "proc_begin", H(proc_begin), nullptr},
    {0x7034, "PUSH_VarIndex", 1, "push_num", H(push_num), nullptr},
    {0x7035, "LIBNAME", 1, "push_dummy", H(push_dummy), nullptr},
    {0x7036, "LIBVER", 1, "push_dummy", H(push_dummy), nullptr},
    {0x7037, "LIBFILE", 1, "push_dummy", H(push_dummy), nullptr},
    {0x7038, "STACK", 0, "stack", H(stack), "STACK"},
    {0x7039, "PLINEBEG", 0, "noperation", H(noperation), nullptr},
    {0x703A, "PLINEEND", 0, "noperation", H(noperation), nullptr},
    {0x703B, "FONTPROC", 1, "proc_begin", H(proc_begin), nullptr},
    {0x703C, "SUBPROC", 0, "noperation", H(noperation), nullptr},
    {0x703D, "BREAKPOINT", 0, "breakpoint", H(breakpoint), nullptr},
    {0x703E, "SQLSELECT", 0, "sqlselect", H(sqlselect), nullptr},
    {0x703F, "SQLVIEW", 0, "sqlview", H(sqlview), nullptr},
    {0x7040, "SQLSTATE", 0, "sqlstate", H(sqlstate), nullptr},
    {0x7044, "SETSELCOLOR", 0, "setselcolor", H(setselcolor), nullptr},
    {0x7045, "SELBEGIN", 0, "currentcolor", C(currentcolor, 0, 1), nullptr},
    {0x7046, "SELEND", 0, "setcolor", C(setcolor, 1, 0), nullptr},
    {0x7047, "EDGESBEGIN", 0, "noperation", H(noperation), nullptr},
    {0x7048, "EDGESEND", 0, "noperation", H(noperation), nullptr},
    {0x7050, "HEAD", 0, "noperation", H(noperation), nullptr},
    {0x7051, "PROJHEAD", 0, "noperation", H(noperation), nullptr},
    {0x7052, "LIBRARY", 0, "noperation", H(noperation), nullptr},
    {0x7053, "PART", 0, "noperation", H(noperation), nullptr},
    {0x7054, "PARTEND", 0, "noperation", H(noperation), nullptr},
    {0x7055, "PAGE", 0, "noperation", H(noperation), nullptr},
    {0x7056, "MAIN", 0, "noperation", H(noperation), nullptr},
    {0x7057, "MANUAL_BEG", 1, "push_dummy", H(push_dummy), nullptr},
    {0x7058, "MANUAL_END", 1, "push_dummy", H(push_dummy), nullptr},
    {0x7059, "TERM_BEG", 0, "noperation", H(noperation), nullptr},
    {0x705A, "TERM_END", 0, "noperation", H(noperation), nullptr},
    {0x7060, "MOUSEDOWN", 0, "mousedown", C(mousedown, 0, 3), "MOUSEDOWN"},
    {0x7061, "MOUSEUP", 0, "mouseup", C(mouseup, 0, 3), "MOUSEUP"},
    {0x7062, "KEYPRESSED", 0, "keypressed", C(keypressed, 0, 2), "KEYPRESSED"},
    {0x7064, nullptr, 0, "mouseposition", H(mouseposition), nullptr},
    {0x7065, "USERCODE_BEG", 0, "noperation", H(noperation), nullptr},
    {0x7066, "USERCODE_END", 0, "noperation", H(noperation), nullptr},
    {0x7067, nullptr, 0, "mouseflick", H(mouseflick), nullptr},
    {0x7070, "PSBEEP", 0, "beep", H(beep), "BEEP"},
    {0x7071, "SOUND", 0, "sound", H(sound), "SOUND"},
    {0x7072, "SETFLASH", 0, "setflash", C(setflash, 1, 0), nullptr},
    {0x7073, "MULTIBEEP", 0, "multibeep", H(multibeep), "MULTIBEEP"},
    {0x7074, "SPLIT", 0, "splitstring", C(splitstring, 3, 0), "SPLIT"},
    {0x7075, "GETMSGTXT", 0, "getmessagetext", H(getmessagetext), "GETMSGTXT"},
    {0x7076, "GETMSGSTAT", 0, "getmessagestate", H(getmessagestate), "GETMSGSTAT"},
    {0x7077, "SETMSGACK", 0, "setmessageack", H(setmessageack), "SETMSGACK"},
    {0x7078, "GETTIME", 0, "gettime", H(gettime), "GETTIME"},
    {0x7079, "GETDATE", 0, "getdate", H(getdate), "GETDATE"},
    {0x707A, "SHOWIMAGE", 0, "showimage", H(showimage), "SHOWIMAGE"},
    {0x707B, "GETFLASHSTATE", 0, "getflashstate", C(getflashstate, 0, 1), "GETFLASHSTATE"},
    {0x707C, "SETSYSPARAM", 0, "setsysparam", H(setsysparam), "SETSYSPARAM"},
    {0x707D, "GETSYSPARAM", 0, "getsysparam", H(getsysparam), "GETSYSPARAM"},
    {0x707E, "GETMSGINFO", 0, "getmessageinfo", H(getmessageinfo), nullptr},
    {0x707F, "SETTIME", 0, "settime", H(settime), "SETTIME"},
    {0x7080, "SPLITDTSTR", 0, "splitdtstr", H(splitdtstr), nullptr},
    {0x7081, "CATDTSTR", 0, "catdtstr", H(catdtstr), nullptr},
    {0x7100, "PUSH_num", 1, "push_num", H(push_num), "Operator Stack Overflow (PUSH_num)"},
    {0x7101, "PUSH_b", 1, "push_b", H(push_b), "Operator Stack Overflow (PUSH_b)"},
    {0x7102, "PUSH_array", 1, "push_array", H(push_array), "Operator Stack Overflow (PUSH_array)"},
    {0x7103, "PUSH_s", 1, "push_s", H(push_s), "Operator Stack Overflow (PUSH_s)"},
    {0x7104, "PUSH_m", 6, "push_m", H(push_m), "Operator Stack Overflow (PUSH_m)"},
    {0x7105, "PUSH_v", 1, "push_v", C(push_v, 0, 1), "Operator Stack Overflow (PUSH_v)"},
    {0x7106, "PUSH_f", 1, "push_f", H(push_f), nullptr},
    {0x7107, nullptr, 1, "push_s", C(push_variable_by_name, 0, 1), "Operator Stack Overflow (PUSH_s)"},
    {0x7110, "POP", 0, "pop", H(pop), "POP"},
    {0x7111, "EXCH", 0, "exch", H(exch), "EXCH"},
    {0x7112, "DUP", 0, "dup", H(dup), "DUP"},
    {0x7113, "COPY", 0, "copy", H(copy), "COPY"},
    {0x7114, "INDEX", 0, "index", H(index), "INDEX"},
    {0x7115, "ROLL", 0, "roll", H(roll), "ROLL"},
    {0x7116, "CLEAR", 0, "clear", H(clear), "CLEAR"},
    {0x7117, "COUNT", 0, "count", H(count), "COUNT"},
    {0x7118, "TYPE", 0, "unknown_function", H(type), "TYPE"},
    {0x7200, "ADD", 0, "add", H(add), "ADD"},
    {0x7201, "SUB", 0, "sub", H(sub), "SUB"},
    {0x7202, "MUL", 0, "mul", H(mul), "MUL"},
    {0x7203, "DIV", 0, "div", H(div), "DIV"},
    {0x7204, "IDIV", 0, "idiv", H(idiv), "IDIV"},
    {0x7205, "ABS", 0, "abs", H(abs), "ABS"},
    {0x7206, "NEG", 0, "neg", H(neg), "NEG"},
    {0x7207, "ROUND", 0, "round", H(round), "ROUND"},
    {0x7208, "MOD", 0, "mod", H(mod), "MOD"},
    {0x7209, "ATAN", 0, "atan", H(atan), "ATAN"},
    {0x7210, "SIN", 0, "sin", H(sin), "SIN"},
    {0x7211, "COS", 0, "cos", H(cos), "COS"},
    {0x7212, "PS_SQRT", 0, "sqrt", H(sqrt), "SQRT"},
    {0x7213, "PS_LOG", 0, "log", H(log), "LOG"},
    {0x7214, "PS_LN", 0, "ln", H(ln), "LN"},
    {0x7220, "RAND", 0, "rand", H(rand), "RAND"},
    {0x7221, "EXP", 0, "exp", H(exp), "EXP"},
    {0x7222, "BITSHIFT", 0, "bitshift", H(bitshift), "BITSHIFT"},
    {0x7300, "ARRAY", 0, "array", C(array, 2, 0), "ARRAY"},
    {0x7301, "PSPUT", 0, "put", C(put, 3, 0), "PUT"},
    {0x7302, "PSGET", 0, "get", C(get, 2, 0), "GET"},
    {0x7410, "DEF", 0, "def", C(def, 2, 0), "DEF"},
    {0x7411, "STORE", 0, "store", C(store, 2, 0), "STORE"},
    {0x7412, nullptr, 0, "store", C(store_index_first, 2, 0), "STORE"},
    {0x7414, nullptr, 0, "def", C(def_named, 2, 0), "DEF"},
    {0x7415, nullptr, 0, "def", C(def_cvn_glodemand, 2, 0), "DEF"},
    {0x7500, "STRINGPS", 0, "string", C(stringps, 1, 0), "STRING"},
    {0x7501, "LENGTH", 0, "length", C(length, 1, 0), "LENGTH"},
    {0x7502, "STRCAT", 0, "strcat", C(strcat, 2, 0), "STRCAT"},
    {0x7503, "STRDELPOS", 0, "strdelpos", C(strdelpos, 2, 0), "STRDELPOS"},
    {0x7506, "STRGET", 0, "strget", C(strget, 2, 0), "STRGET"},
    {0x7507, "SEARCH", 0, "search", C(search, 2, 2), "SEARCH"},
    {0x7600, "EQ", 0, "eq", H(eq), "EQ"},
    {0x7601, "NE", 0, "ne", H(ne), "NE"},
    {0x7602, "GE", 0, "ge", H(ge), "GE"},
    {0x7603, "GT", 0, "gt", H(gt), "GT"},
    {0x7604, "LE", 0, "le", H(le), "LE"},
    {0x7605, "LT", 0, "lt", H(lt), "LT"},
    {0x7606, "PUSHTRUE", 0, "pushtrue", H(pushtrue), nullptr},
    {0x7607, "PUSHFALSE", 0, "pushfalse", H(pushfalse), nullptr},
    {0x7608, "AND", 0, "and", H(and), "AND"},
    {0x7609, "OR", 0, "or", H(or), "OR"},
    {0x760A, "NOT", 0, "not", H(not), "NOT"},
    {0x760B, "XOR", 0, "xor", H(xor), "XOR"},
    {0x7700, "IF", 0, "if", H(if), "IF"},
    {0x7701, "IFELSE", 0, "unknown_function", kNone, "IFELSE"},
    {0x7702, "ELSE_BEGIN", 0, "else_begin", H(else_begin), nullptr},
    {0x7703, "LOOP", 0, "loop", H(loop), "LOOP"},
    {0x7704, "REPEAT", 0, "repeat", H(repeat), "REPEAT"},
    {0x7705, "EXIT", 1, "exit", H(exit), "EXIT"},
    {0x7706, "EXEC", 0, "exec", H(exec), "EXEC"},
    {0x7707, "QUIT", 0, "quit", H(quit), "QUIT"},
    {0x7710, "CVI", 0, "cvi", C(cvi, 1, 0), "CVI"},
    {0x7711, "CVS", 0, "cvs", C(cvs, 2, 0), "CVS"},
    {0x7712, "CVRS", 0, "cvrs", C(cvrs, 3, 0), "CVRS"},
    {0x7713, "CVX", 0, "cvx", C(cvx, 1, 0), "CVX"},
    {0x7714, nullptr, 0, "unknown_function", C(cvx_cvn, 1, 0), "CVX_CVN"},
    {0x7715, "CVR", 0, "cvr", C(cvr, 1, 0), "CVR"},
    {0x7716, "NCVS", 0, "ncvs", C(ncvs, 3, 0), "NCVS"},
    {0x7717, "NNCVS", 0, "nncvs", C(nncvs, 4, 0), "NNCVS"},
    {0x7718, "CVN", 0, "cvn", C(cvn, 1, 0), "CVN"},
    {0x7719, "CVN_GLODEMAND", 0, "cvn_glodemand", C(cvn, 1, 0), "CVN_GLODEMAND"},
    {0x7721, "RUN_BEGIN", 1, "run_begin", H(run_begin), nullptr},
    {0x7722, "RUN_END", 0, "noperation", H(noperation), nullptr},
    {0x7723, "EXIT_REPEAT", 1, "exit_repeat", H(exit_repeat), nullptr},
    {0x7724, "RUN", 0, "unknown_function", kNone, nullptr},
    {0x7900, "SETRGBCOLOR", 0, "setrgbcolor", C(setrgbcolor, 3, 0), "SETRGBCOLOR"},
    {0x7901, "SETLINEWIDTH", 0, "setlinewidth", C(setlinewidth, 1, 0), "SETLINEWIDTH"},
    {0x7902, "CURRENTRGBCOLOR", 0, "currentrgbcolor", C(currentrgbcolor, 0, 3), "CURRENTRGBCOLOR"},
    {0x7903, "CURRENTCOLOR", 0, "currentcolor", C(currentcolor, 0, 1), "CURRENTCOLOR"},
    {0x7904, "SETCOLOR", 0, "setcolor", C(setcolor, 1, 0), "SETCOLOR"},
    {0x7905, "SETLINECAPPS", 0, "setlinecap", C(setlinecap, 1, 0), "SETLINECAP"},
    {0x7906, "SETLINEJOINPS", 0, "setlinejoin", C(setlinejoin, 1, 0), "SETLINEJOIN"},
    {0x7907, "SETLINEW_NLW", 0, "setlinewidth_nlw", C(setlinewidth_nlw, 1, 0), "SETLINEWIDTH_NLW"},
    {0x7908, "CURRENTLINECAP", 0, "currentlinecap", C(currentlinecap, 0, 1), "CURRENTLINECAP"},
    {0x7910, "SETCHARWIDTH", 0, "setcharwidth", C(setcharwidth, 2, 0), nullptr},
    {0x7911, "CURRENTLINEWIDTH", 0, "unknown_function", C(currentlinewidth, 0, 1), "CURRENTLINEWIDTH"},
    {0x7912, "GRADIENTLINEAR", 0, "gradient_linear", C(gradient_linear, 4, 0), "GRADIENTLINEAR"},
    {0x7913, "GRADIENTRADIAL", 0, "gradient_radial", C(gradient_radial, 3, 0), "GRADIENTRADIAL"},
    {0x7914, "GRADIENTCOLORSTOPRGB", 0, "gradient_color_stop_rgb", C(gradient_color_stop_rgb, 4, 0), "GRADIENTCOLORSTOPRGB"},
    {0x7915, "GRADIENTCOLORSTOPRGBA", 0, "gradient_color_stop_rgba", C(gradient_color_stop_rgba, 5, 0), "GRADIENTCOLORSTOPRGBA"},
    {0x7916, "GRADIENTSIZE", 0, "gradient_size", C(gradient_size, 2, 0), "GRADIENTSIZE"},
    {0x7917, "GRADIENTBOUNDINGBOX", 0, "gradient_boundingbox", C(gradient_boundingbox, 4, 0), "GRADIENTBOUNDINGBOX"},
    {0x7918, "GRADIENTFINISH", 0, "gradient_finish", H(gradient_finish), "GRADIENTFINISH"},
    {0x7919, "GRADIENTSET", 0, "gradient_set", H(ignored), "GRADIENTSET"},
    {0x7920, nullptr, 0, "setdash", C(setdash, 2, 0), nullptr},
    {0x7A00, "INITMATRIX", 0, "initmatrix", H(initmatrix), "INITMATRIX"},
    {0x7A01, "IDENTMATRIX1", 0, "identmatrix1", H(ignored), "IDENTMATRIX"},
    {0x7A02, "IDENTMATRIX0", 0, "identmatrix0", H(ignored), "IDENTMATRIX"},
    {0x7A03, "CURRENTMATRIX", 0, "currentmatrix", C(currentmatrix, 1, 0), "CURRENTMATRIX"},
    {0x7A04, "MATRIX", 0, "matrix", C(matrix, 0, 1), "MATRIX"},
    {0x7A05, "SETMATRIX", 0, "setmatrix", C(setmatrix, 1, 0), "SETMATRIX"},
    {0x7A06, "TRANSLATE", 0, "translate", C(translate, 2, 0), "TRANSLATE"},
    {0x7A07, "SCALE", 0, "scale", C(scale, 2, 0), "SCALE"},
    {0x7A08, "SCALE_NLW", 0, "scale_nlw", C(scale_nlw, 2, 0), "SCALE_NLW"},
    {0x7A09, "ROTATE", 0, "rotate", C(rotate, 1, 0), "ROTATE"},
    {0x7A0A, "CONCAT", 0, "concat", H(ignored), "CONCAT"},
    {0x7A0B, "TRANSFORM", 0, "transform", C(transform, 2, 0), "TRANSFORM"},
    {0x7A0C, "DTRANSFORM", 0, "dtransform", C(dtransform, 2, 0), "DTRANSFORM"},
    {0x7A0D, "ITRANSFORM", 0, "itransform", C(itransform, 2, 0), "ITRANSFORM"},
    {0x7A0E, "CURRENTMAT_NLW", 0, "currentmatrix_nlw", C(currentmatrix, 1, 0), "CURRENTMATRIX_NLW"},
    {0x7A0F, "SETMATRIX_NLW", 0, "setmatrix_nlw", C(setmatrix_nlw, 1, 0), "SETMATRIX_NLW"},
    {0x7B00, "NEWPATH", 0, "newpath", H(newpath), nullptr},
    {0x7B01, "CLOSEPATH", 0, "closepath", H(closepath), nullptr},
    {0x7B02, "CURRENTPOINT", 0, "currentpoint", C(currentpoint, 0, 2), "CURRENTPOINT"},
    {0x7B03, "MOVETO", 0, "moveto", C(moveto, 2, 0), "MOVETO"},
    {0x7B04, "RMOVETO", 0, "rmoveto", C(rmoveto, 2, 0), "RMOVETO"},
    {0x7B05, "LINETO", 0, "lineto", C(lineto, 2, 0), "LINETO"},
    {0x7B06, "RLINETO", 0, "rlineto", C(rlineto, 2, 0), "RLINETO"},
    {0x7B07, "RECTSTROKE", 0, "rectstroke", C(rectstroke, 4, 0), "RECTSTROKE"},
    {0x7B08, "RECTFILL", 0, "rectfill", C(rectfill, 4, 0), "RECTFILL"},
    {0x7B09, "EOFILL", 0, "eofill", H(eofill), "EOFILL"},
    {0x7B0A, "ERASEPAGE", 0, "erasepage", H(erasepage), "ERASEPAGE"},
    {0x7B0B, "ARC", 0, "arc", C(arc, 5, 0), "ARC"},
    {0x7B0C, "CURVETO", 0, "curveto", C(curveto, 6, 0), "CURVETO"},
    {0x7B0D, "COPYPAGE", 0, "copypage", H(copypage), "COPYPAGE"},
    {0x7B0E, "SHOWPAGE", 0, "showpage", H(ignored), "SHOWPAGE"},
    {0x7B0F, "STROKE", 0, "stroke", H(stroke), "STROKE"},
    {0x7B10, "EOCLIP", 0, "eoclip", H(ignored), nullptr},
    {0x7B11, "INITCLIP", 0, "initclip", H(ignored), nullptr},
    {0x7B12, "ARCN", 0, "arcn", C(arcn, 5, 0), "ARCN"},
    {0x7B13, "FILL", 0, "fill", H(fill), "FILL"},
    {0x7C00, "INEOFILL", 0, "ineofill", C(ineofill, 2, 0), "INEOFILL"},
    {0x7E00, "SHOW", 0, "show", H(show), "SHOW"},
    {0x7E01, "STRINGWIDTH", 0, "stringwidth", C(stringwidth, 1, 1), "STRINGWIDTH"},
    {0x7E02, "SELECTFONT", 0, "selectfont", C(selectfont, 2, 0), "SELECTFONT"},
    {0x7E03, "STRW", 0, "strw", C(strw, 1, 0), "STRW"},
    {0x7E04, "STRH", 0, "strh", C(strh, 0, 1), "STRH"},
    {0x7E05, "STRHL", 0, "strhl", C(strhl, 0, 1), "STRHL"},
    {0x7E06, "STRWH", 0, "strwh", C(strwh, 1, 1), "STRWH"},
    {0x7F00, "LANGUAGELEVEL", 0, "languagelevel", C(languagelevel, 0, 1), "LANGUAGELEVEL"},
    {0x7F01, "PRODUCT", 0, "product", C(product, 0, 1), "PRODUCT"},
    {0x7F10, "REALTIME", 0, "realtime", H(realtime), "REALTIME"},
    {0x7F11, "REALTIME_SEC", 0, "realtime_sec", H(realtime_sec), "REALTIME_SEC"},
    {0x8000, "COMMENT_BBOX", 0, "unknown_function", kNone, nullptr},
    {0x8001, "COMMENT_BRIEF", 0, "noperation", H(noperation), nullptr},
    {0x8002, "COMMENT_CLASS", 0, "noperation", H(noperation), nullptr},
    {0x8003, "COMMENT_COLDEF", 0, "noperation", H(noperation), nullptr},
    {0x8004, "COMMENT_DATE", 0, "noperation", H(noperation), nullptr},
    {0x8005, "COMMENT_FN", 0, "noperation", H(noperation), nullptr},
    {0x8006, "COMMENT_FONTBEGIN", 0, "unknown_function", kNone, nullptr},
    {0x8007, "COMMENT_FONTBREAK", 0, "unknown_function", kNone, nullptr},
    {0x8008, "COMMENT_FONTDEF", 0, "noperation", H(noperation), nullptr},
    {0x8009, "COMMENT_FONTFILE", 0, "unknown_function", kNone, nullptr},
    {0x800A, "COMMENT_HEAD", 0, "noperation", H(noperation), nullptr},
    {0x800B, "COMMENT_IDE_VER", 0, "noperation", H(noperation), nullptr},
    {0x800C, "COMMENT_LIBRARY", 0, "noperation", H(noperation), nullptr},
    {0x800D, "COMMENT_MANUAL_BEG", 0, "noperation", H(noperation), nullptr},
    {0x800E, "COMMENT_MANUAL_END", 0, "noperation", H(noperation), nullptr},
    {0x800F, "COMMENT_PAGE", 0, "noperation", H(noperation), nullptr},
    {0x8010, "COMMENT_PARTDEF", 0, "noperation", H(noperation), nullptr},
    {0x8011, "COMMENT_PARTEND", 0, "noperation", H(noperation), nullptr},
    {0x8012, "COMMENT_PROJ_INFO", 0, "noperation", H(noperation), nullptr},
    {0x8013, "COMMENT_PROJ_NAME", 0, "noperation", H(noperation), nullptr},
    {0x8014, "COMMENT_PROJ_VER", 0, "noperation", H(noperation), nullptr},
    {0x8015, "COMMENT_PROJECTHEAD", 0, "noperation", H(noperation), nullptr},
    {0x8016, "COMMENT_SUBPROC", 0, "unknown_function", kNone, nullptr},
    {0x8017, "COMMENT_USERCODE_BEG", 0, "unknown_function", kNone, nullptr},
    {0x8018, "COMMENT_USERCODE_END", 0, "unknown_function", kNone, nullptr},
    {0x8019, "COMMENT_VERSION", 0, "noperation", H(noperation), nullptr},
    {0x801A, "COMMENT_FONTEND", 0, "unknown_function", kNone, nullptr},
    {0x801B, "COMMENT_TOUCHDEF", 0, "noperation", H(noperation), nullptr},
    {0x801E, "COMMENT_PSHEAD", 0, "noperation", H(noperation), nullptr},
    {0x801F, "COMMENT_VEMVER", 0, "noperation", H(noperation), nullptr},
    {0x8020, "COMMENT_PROC", 0, "noperation", H(noperation), nullptr},
    {0x8021, "COMMENT_MAIN", 0, "noperation", H(noperation), nullptr},
    {0x8022, "COMMENT_TERM_BEG", 0, "noperation", H(noperation), nullptr},
    {0x8023, "COMMENT_TERM_END", 0, "noperation", H(noperation), nullptr},
    {0x8024, "COMMENT_", 0, "noperation", H(noperation), nullptr},
    {0x8025, "COMMENT_POSITION", 0, "noperation", H(noperation), nullptr},
    {0x8026, "COMMENT_SCALING_MODE", 0, "noperation", H(noperation), nullptr},
    {0x8027, "COMMENT_START_OUTLINE_REGION", 0, "noperation", H(noperation), nullptr},
    {0x8028, "COMMENT_END_OUTLINE_REGION", 0, "noperation", H(noperation), nullptr},
    {0x8100, "COMMENT_USE", 0, "noperation", H(noperation), nullptr},
    {0x8101, "COMMENT_TYPE", 0, "noperation", H(noperation), nullptr},
    {0x8102, "COMMENT_DFLT", 0, "noperation", H(noperation), nullptr},
    {0x8200, "VALUE_NUMBER", 0, "unknown_function", kNone, nullptr},
    {0x8201, "VALUE_INT", 0, "unknown_function", kNone, nullptr},
    {0x8202, "VALUE_FLOAT", 0, "unknown_function", kNone, nullptr},
    {0x8203, "VALUE_BOOL", 0, "unknown_function", kNone, nullptr},
    {0x8204, "VALUE_STRING", 0, "unknown_function", kNone, nullptr},
    {0x8210, "BRACE_OPEN", 0, "noperation", H(noperation), nullptr},
    {0x8211, "BRACE_CLOSE", 0, "unknown_function", kNone, nullptr},
    {0x8212, "BRACKET_OPEN", 0, "noperation", H(noperation), nullptr},
    {0x8213, "BRACKET_CLOSE", 0, "unknown_function", kNone, nullptr},
    {0x8214, "ARRAY_DECL", 0, "noperation", H(array_decl), nullptr},
    {0x8220, "VARIABLE_USE", 0, "unknown_function", kNone, nullptr},
    {0x8221, "PROC_CALL", 0, "unknown_function", kNone, nullptr},
    {0x8222, "ADD_DEF_VARIABLE", 0, "unknown_function", kNone, nullptr},
    {0x8223, "ADD_DEF_PROC", 0, "unknown_function", kNone, nullptr},
    {0x8224, "DEFINITION", 0, "unknown_function", kNone, nullptr},
    {0x8225, "BEGIN", 0, "unknown_function", kNone, nullptr},
    {0x8226, "ENDDEF", 0, "unknown_function", kNone, nullptr},
    {0x8227, "VARDEF_SPEC", 0, "noperation", H(noperation), nullptr},
    {0x8228, "ADD_DEF_SPEC", 0, "noperation", H(noperation), nullptr},
    {0x8229, "BRACE_OPEN_ID", 0, "unknown_function", kNone, nullptr},
    {0x8230, "PROC_CALL_FONT", 0, "unknown_function", kNone, nullptr},
    {0x8300, "OPTIMISATION_STATE_FINE", 0, "unknown_function", kNone, nullptr},
    {0x8301, "CURVETO_OPTIMISED", 6, "curveto_optimised", H(curveto_optimised), nullptr},
    {0x8400, "NOP_BEG", 0, "unknown_function", kNone, nullptr},
    {0x8401, "NOP_END", 0, "unknown_function", kNone, nullptr},
    {0x8501, "SET_TYPESET_POSTSCRIPT", 0, "typeset_set_postscript", H(typeset_set_postscript), nullptr},
    {0x8502, "SET_TYPESET_CAIRO", 0, "typeset_set_cairo", H(typeset_set_cairo), nullptr},
    {0x8503, "SET_TYPESET_FREETYPE", 0, "typeset_set_freetype", H(typeset_set_freetype), nullptr},
    {0x8998, "STORE_SOURCE_STR", 0, "unknown_function", kNone, nullptr},
};

#undef H
#undef C

// Compares row by row, which suits names and listings; running code goes through the slots, which
// are indexed directly. Callers have two cases to handle: null for an opcode that has no row, and
// a row whose fn, mnemonic or error_name is null. The pointer leads into the constant table and
// stays valid for the whole run of the program.
const OpcodeRow* FindRow(uint32_t opcode) {
  for (const OpcodeRow& row : kOpcodes) {
    if (row.opcode == opcode) return &row;
  }
  return nullptr;
}

}  // namespace

// Turns the sparse rows into an array indexed by opcode. Since each slot holds some handler, an
// opcode can be called through its slot without a null test. The index itself is not protected: a
// word of PS_DISPATCH_SIZE or more has to be turned away before the look-up, as GetOperatorName
// does.
const PsByteCodeInterpreter::Handler* PsByteCodeInterpreter::SharedDispatchTable() {
  // Built on first use and never changed again, so every interpreter reads it without a lock.
  static const Handler* const table = [] {
    // Static, because the pointer handed out must outlive the lambda. The slots are filled while
    // the outer static is being initialised; the language lets one thread do that and makes the
    // others wait, so no caller gets a half-filled table.
    static Handler slots[PS_DISPATCH_SIZE];
    // This pass must come first: it fills the gaps between the opcodes, and the rows then
    // overwrite their own slots. Run the other way round, it would wipe out the handlers.
    for (Handler& slot : slots) slot = &PsByteCodeInterpreter::psd_no_handler;
    for (const OpcodeRow& row : kOpcodes) {
      // A null fn leaves the default in place. So 0x7701, which has a row without a handler, ends
      // in psd_no_handler just like 0x7119, which has no row.
      if (row.fn) slots[row.opcode] = row.fn;
    }
    return static_cast<const Handler*>(slots);
  }();
  return table;
}

// Gives one byte for each opcode: the loop's own case, or 0 for a call through the dispatch table.
// The flag chooses between two arrays of the same shape, so the reader can index either in the
// same way and needs no second test for the mode. With false, each byte is 0 and all opcodes go
// through their handlers. No PsInlineOp listed below may therefore have the value 0.
const uint8_t* PsByteCodeInterpreter::InlineOpcodeIndex(bool inlined) {
  // Which opcodes the run loop does itself follows from the handler each slot holds, so an
  // opcode moved to another handler in the table leaves the loop's case with it.
  static const uint8_t* const index = [] {
    // Ties a handler to the loop's case that stands in for it. Both must have the same effect on
    // stack, pc and counters, because the flag alone decides which of them runs; a change to one
    // has to be made in the other or in a step they share.
    struct Inlined {
      Handler fn;
      PsInlineOp op;
    };
    // One row can cover many opcodes: psd_push_num stands for 0x7021, 0x7034 and 0x7100, and
    // psd_noperation for markers such as HEAD and COMMENT_DATE. The bare handlers listed here
    // match only slots filled through H; if a table row changes to C, its slot holds another
    // pointer and the opcode drops back to the dispatch table. Calls and returns are not listed,
    // so GOTO, EXEC and RETURN run through their handlers in both modes.
    const Inlined kInlined[] = {
        {&PsByteCodeInterpreter::psd_noperation, PS_INLINE_NOP},
        {&PsByteCodeInterpreter::psd_push_num, PS_INLINE_PUSH_NUM},
        {&PsByteCodeInterpreter::psd_push_b, PS_INLINE_PUSH_BOOL},
        {&PsByteCodeInterpreter::psd_push_f, PS_INLINE_PUSH_REAL},
        {&PsByteCodeInterpreter::psd_push_array, PS_INLINE_PUSH_ARRAY},
        {&PsByteCodeInterpreter::psd_pushtrue, PS_INLINE_PUSH_TRUE},
        {&PsByteCodeInterpreter::psd_pushfalse, PS_INLINE_PUSH_FALSE},
        {&PsByteCodeInterpreter::psd_pop, PS_INLINE_POP},
        {&PsByteCodeInterpreter::psd_dup, PS_INLINE_DUP},
        {&PsByteCodeInterpreter::psd_exch, PS_INLINE_EXCH},
        {&PsByteCodeInterpreter::psd_add, PS_INLINE_ADD},
        {&PsByteCodeInterpreter::psd_sub, PS_INLINE_SUB},
        {&PsByteCodeInterpreter::psd_mul, PS_INLINE_MUL},
        {&PsByteCodeInterpreter::psd_if, PS_INLINE_IF},
        {&PsByteCodeInterpreter::psd_else_begin, PS_INLINE_ELSE},
        {&PsByteCodeInterpreter::psd_loop, PS_INLINE_LOOP},
        {&PsByteCodeInterpreter::psd_repeat_begin, PS_INLINE_REPEAT_BEGIN},
        {&PsByteCodeInterpreter::psd_repeat, PS_INLINE_REPEAT},
    };
    // The loops below stop before the extra element, so it stays 0. A reader can cut any larger
    // word down to the index PS_DISPATCH_SIZE and gets 0 for it, without a separate branch for
    // words that are no opcodes.
    static uint8_t ops[PS_DISPATCH_SIZE + 1] = {};  // the last for every word beyond the table
    // The call builds the slots if nobody has asked for them yet, so the two tables need no fixed
    // order of first use. The shared slots are read here, not the dispatch_ of an interpreter, so
    // the index fits an interpreter whose slots hold the same handlers.
    const Handler* slots = SharedDispatchTable();
    for (uint32_t opcode = 0; opcode < PS_DISPATCH_SIZE; ++opcode) {
      for (const Inlined& row : kInlined) {
        // For 0x7201 the slot holds psd_sub and the byte becomes PS_INLINE_SUB. For 0x7203 it
        // holds psd_div, which no row lists, and the byte stays 0. The handlers listed are all
        // different, so at most one row matches and the order of the rows does not matter.
        if (slots[opcode] == row.fn) ops[opcode] = row.op;
      }
    }
    return static_cast<const uint8_t*>(ops);
  }();
  // Must be as long as ops, with the extra element included, because the reader uses the same
  // index for both.
  static const uint8_t kTableOnly[PS_DISPATCH_SIZE + 1] = {};
  return inlined ? index : kTableOnly;
}

// Names what would run for the opcode in this interpreter, so it starts from the slot in dispatch_
// and not from the opcode's row. A slot with psd_no_handler matches no row, and the answer is then
// "unknown_function", the same as for a word outside the table.
std::string PsByteCodeInterpreter::GetOperatorName(uint32_t opcode) const {
  // The argument may be any word of the code, so it is tested before it serves as an index.
  if (opcode >= PS_DISPATCH_SIZE) return "unknown_function";
  const Handler slot = dispatch_[opcode];
  // The name belongs to the handler the slot holds: the opcode's own row first, then any row
  // with the same handler.
  const OpcodeRow* own = FindRow(opcode);
  // The own row goes first because handlers are shared. CURRENTMAT_NLW and CURRENTMATRIX hold the
  // same pointer: this test gives "currentmatrix_nlw" for 0x7A0E, while the search below would
  // stop at the earlier row and give "currentmatrix".
  if (own && own->fn && own->fn == slot) return own->handler;
  // Reached when the opcode has no row, when its row has no handler, or when its slot holds
  // another handler than the row says. In the last case the name comes from the first row with the
  // handler actually held.
  for (const OpcodeRow& row : kOpcodes) {
    if (row.fn && row.fn == slot) return row.handler;
  }
  return "unknown_function";
}

// Expects pc to stand one word behind the opcode, as the word at pc - 1 is looked up as it is,
// without stepping back over inline operands. An empty string means that there was no word to look
// at; "unknown_function" means that there was one, but that it has no named handler.
std::string PsByteCodeInterpreter::GetLastOperatorName() const {
  const CPSTab* table = container_ ? container_->GetTable() : nullptr;
  // With pc at 0 there is no word before it, and pc can be -1 after a jump to the first word.
  if (!table || pc < 1) return std::string();
  return GetOperatorName(table->GetWord(pc - 1));
}

// Goes by the row alone and does not look at dispatch_, so an opcode without a handler can still
// be named: 0x7701 gives "IFELSE". 0x7032 has a row but no error name and gives "unknown operator
// (0x7032)".
std::string PsByteCodeInterpreter::GetErrFuncName(int32_t opcode) {
  // A negative opcode turns into a large unsigned number that no row has, so -1 ends up as
  // "unknown operator (0xFFFFFFFF)".
  const OpcodeRow* row = FindRow(static_cast<uint32_t>(opcode));
  if (row && row->error_name) return row->error_name;
  // The longest text has 20 characters before the number, 8 hex digits and the closing bracket:
  // 29, or 30 with the terminating zero. It fits without being cut.
  char text[51];
  std::snprintf(text, sizeof text, "unknown operator (0x%X)", static_cast<unsigned>(opcode));
  return text;
}

// Stores the digits inside the object, so the text lives as long as the mnemonic does and two of
// them never share a buffer. The number is printed as a signed decimal: the longest, -2147483648,
// needs 12 characters with the terminating zero, and snprintf would cut a longer text instead of
// writing past number_.
PsMnemonic::PsMnemonic(uint32_t opcode) {
  std::snprintf(number_, sizeof number_, "%d", static_cast<int>(opcode));
}

// The number is already text at this point, so a stream set to hexadecimal still shows it in
// decimal.
std::ostream& operator<<(std::ostream& out, const PsMnemonic& mnemonic) { return out << mnemonic.c_str(); }

// Returns an object and not a plain pointer because the text may have to be made on the spot:
// 0x7412 has a row without a mnemonic and appears as 29714. The word is judged by its value alone,
// so an inline operand that equals an opcode would get that opcode's name; a listing has to step
// over the operands first.
PsMnemonic CPSTab::GetMnemonic(uint32_t opcode) {
  const OpcodeRow* row = FindRow(opcode);
  if (row && row->mnemonic) return PsMnemonic(row->mnemonic);
  return PsMnemonic(opcode);
}

// Lists the rows in table order, including those without a handler. Being in the list means that
// the opcode has a row here, not that it can run: 0x7724 is in it and still ends in
// psd_no_handler.
std::vector<uint32_t> PsOpcode::DefinedOpcodes() {
  std::vector<uint32_t> out;
  // The number of rows is known, so the vector gets its final size at once and does not grow while
  // it is filled.
  out.reserve(sizeof kOpcodes / sizeof kOpcodes[0]);
  for (const OpcodeRow& row : kOpcodes) out.push_back(row.opcode);
  return out;
}

// Lets a reader of the code go from one opcode to the next, which stands at position + 1 + the
// result. With PUSH_m at 100, the operands take 101 to 106 and the next opcode is at 107. A word
// without a row counts as having no operands, so such a walk moves on by a single word.
uint32_t PsOpcode::InlineOperandWords(uint32_t opcode) {
  const OpcodeRow* row = FindRow(opcode);
  return row ? row->operand_words : 0;
}

// Prints 100 words around the position in two passes: first the plain words, ten to a line, then
// the texts and variable names that words among them refer to. Keeping the passes apart leaves the
// block of numbers unbroken.
void PsByteCodeInterpreter::DumpCode(int32_t position) const {
  const CPSTab* table = container_ ? container_->GetTable() : nullptr;
  if (!table) return;
  std::printf("************************************");
  // The window runs from 20 words before the position to 79 after it, so the word asked for opens
  // the third line. It is not cut at the ends of the code: for position 5 it starts at -15, shown
  // as 0xfffffff1, and GetWord is asked for such positions too.
  const int32_t first = position - 20;
  for (int32_t k = 0; k < 100; ++k) {
    if (k % 10 == 0) std::printf("\n0x%8.8x ", static_cast<unsigned>(first + k));
    std::printf("%8.8x ", static_cast<unsigned>(table->GetWord(first + k)));
  }
  std::printf("\n");
  for (int32_t k = 0; k < 100; ++k) {
    // Tests each word by itself and does not step by operand counts, because the window may begin
    // in the middle of an instruction and offers no sure opcode to start from. An operand with the
    // value of one of these opcodes therefore prints a line as well.
    const uint32_t word = table->GetWord(first + k);
    if (word == PsOpcode::PROC_NAME || word == PsOpcode::PUSH_s) {
      // The reference stands in the word behind the opcode. For the last word of the window that
      // is first + 100, one beyond the block printed above.
      std::printf("STR: %s\n", table->GetReferencedTextChecked(first + k + 1));
    } else if (word == PsOpcode::PUSH_VarIndex || word == PsOpcode::PUSH_v) {
      const CPSVars* vars = table->GetVars();
      // Both the variable list and the name may be null, and printf has no defined result for a
      // null %s, so either case prints an empty name.
      const char* name = vars ? vars->GetName(static_cast<int>(table->GetWord(first + k + 1))) : "";
      std::printf("VAR: %s\n", name ? name : "");
    }
  }
}
