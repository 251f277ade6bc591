// How the sheet inspection grades a result, and which results a sheet rectangle covers. The result server, the
// sheet model, the lane statistics and the history browser all grade by these.
#pragma once

#include "ifaces/dov_ifc/image/types.hpp"

enum class Grade { None, Ok, Warning, Error, Learn };

/// Learnt images are Learn; inspected ones are Error at or below `errTol`, else Warning at or below `wrnTol`, else
/// Ok (as is a rating that is not a number); results without an image are None.
Grade grade(int16_t mode, double rating, double wrnTol, double errTol);
inline Grade grade(const dovresultmeasure& measure, double wrnTol, double errTol) {
    return grade(measure.Mode, measure.Rating, wrnTol, errTol);
}

/// The album's status of a rating: 2 error, 1 warning, 0 otherwise.
int16_t albumStatus(double rating, double wrnTol, double errTol);

/// Whether a result's sheet rectangle lies at a query rectangle: along x, the centre of the narrower of the two lies
/// inside the wider one, or the same along y. Right and bottom edges lie outside.
bool matches(const vorn::Drect& result, const vorn::Drect& query);
