/*
 * Ties each word that can be typed after pressclient to its help texts, its least number of
 * arguments and the function that carries it out. The functions are defined elsewhere and reach
 * this table through their declarations in the header, so a new sub-command needs a declaration
 * there and a row here. A caller looks up a row by name, compares the argument count with the
 * row's minimum and calls run with the arguments that follow the name.
 */
#include "examples/press/pressclient/commands.hpp"

namespace pressclient {

// The span only points into the table and owns nothing. It stays valid after the return because
// the table is static: built on the first call, then kept until the program ends.
std::span<const Command> commands() {
    // Each row fills Command in the order of its members: name, usage, does, arguments, run. The
    // minimum guards the functions, since colourReference, for example, reads arguments[0] and
    // takes subspan(1) without looking at the size; its 2 stands for the place and at least one
    // field. It sets no upper limit: quickstore asks for 3 and leaves ZOOM as an optional fourth.
    // Where forms differ, the shortest one counts, so register has 1 for a lone off. A name may
    // differ from its function's, as it must for goto and register, which are reserved words in
    // C++. Adjacent string literals join without a gap, so the space at the end of a piece
    // matters.
    static const Command all[] = {
        {"jobs", "", "lists the job manager's jobs: job ARCHIVE NAME STATE", 0, jobs},
        {"transfer", "JOB", "takes the job in production out and JOB into the machine: machine ARCHIVE NAME", 1,
         transfer},
        {"release", "", "takes the job in production out of the machine into its archive: machine ARCHIVE NAME", 0,
         release},
        {"dtftransfer", "JOB",
         "transfers JOB in a transaction of the data-transfer manager and cancels it, leaving the machine as it was: "
         "dtftransfer JOB TAN TRANSFER CANCEL",
         1, dtftransfer},
        {"jobedit", "JOB EDIT...",
         "edits JOB in its tools and saves it, each EDIT ADDRESS=VALUE for a field or ADDRESS "
         "for a key: edited JOB ADDRESS VALUE, job ARCHIVE NAME STATE",
         2, jobedit},
        {"service", "EDIT...",
         "changes machine parameters on the service pages, EDIT as for jobedit: service ADDRESS VALUE", 1, service},
        {"table", "ARCHIVE TABLE COLUMNS", "prints a table of the store, COLUMNS as Name:string,Size:int32: row ...", 3,
         table},
        {"panel", "EDIT...", "makes each edit on the panel, as for jobedit: set ADDRESS VALUE", 1, panelEdits},
        {"show", "ADDRESS...", "reads text displays: shown ADDRESS TEXT", 1, show},
        {"goto", "MM AWAY [ZOOM]",
         "stores the view at MM across (at the zoom), goes AWAY and back to it: stored POSITION MM, at POSITION MM", 2,
         gotoPosition},
        {"quickstore", "SLOT MM AWAY [ZOOM]",
         "stores the view at MM (at the zoom) in a quick slot (q1 ...), goes AWAY and back: quick SLOT "
         "STATE MM, at SLOT MM",
         3, quickstore},
        {"steprepeat", "MM [JOB]",
         "stores a user position at MM and lists the grid copied from it into the job's positions (job1): cell "
         "POSITION CAMERA RECT, grid N",
         1, steprepeat},
        {"look", "PRINT MM_PER_PIXEL WIDTH:HEIGHT PICTURE [ACROSS[:ALONG]...]",
         "grabs cam1's picture once the camera is at rest, saves it as the PNG file PICTURE and compares it with the "
         "print PRINT (a PNG file) at the camera's view, WIDTH:HEIGHT mm at zoom 1 about the camera's place (mm from "
         "the print's centre), and at each other place, by default at the camera's place along the web; each the best "
         "within 1 mm across and 8 mm along, and the shift (mm) where it lies: picture PICTURE WIDTH HEIGHT, view "
         "ACROSS ALONG ZOOM RECT CORRELATION SHIFT_ACROSS SHIFT_ALONG, elsewhere PLACE RECT CORRELATION SHIFT_ACROSS "
         "SHIFT_ALONG",
         4, look},
        {"barcodes", "ACROSS:ALONG...",
         "stores a barcode position at each place (mm) and verifies it from the sheet: "
         "barcode POSITION PLACE DIGITS GRADE COLOUR",
         1, barcodes},
        {"colourref", "ACROSS:ALONG FIELD...",
         "stores the view at the place (mm) as a colour reference and puts a measuring field on each FIELD (mm, "
         "ACROSS:ALONG) of it: reference REFID PLACE, field FIELDID AREA",
         2, colourReference},
        {"colours", "COUNT",
         "lets the automatic measure every colour reference COUNT times and lists the lamps and each field's latest "
         "result: lamps LIT, colour FIELD REFERENCE_L A B MEASURED_L A B DE ALARM",
         1, colours},
        {"register", "on UNIT... | within UM UNIT... | off",
         "switches the automatic print-mark measurement with its register module on and gives each unit's register "
         "from its first measurement, waits until each unit's register lies within UM µm of its nominals, or switches "
         "the measurement off: register UNIT FUNCTION NOMINAL ACTUAL STATE, automatic STATE",
         1, registerControl},
        {"sheetpositions", "ZOOM ALONG ACROSS...",
         "stores the views of cam1 at the zoom at each place (mm) as the position tool's automatic list, which the "
         "sheet inspection visits: position POSITION ACROSS ALONG, list N",
         3, sheetPositions},
        {"sheetauto", "on|off", "switches the automatic sheet inspection: auto MODE WORK", 1, sheetAuto},
        {"sheetresults", "PASSES [SECONDS]",
         "waits until each lane has PASSES more graded results (at most SECONDS, 120): lane N OK WARNINGS ERRORS "
         "LATEST, position ITEM GRADE RECT",
         1, sheetResults},
    };
    // The span takes its length from the array, so a row added above needs no count to be changed.
    return all;
}

} // namespace pressclient
