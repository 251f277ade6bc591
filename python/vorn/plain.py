# Part of the module vorn: the plain forms of values that Python has no type for.
import collections

GREY, BGR = 1, 3

Picture = collections.namedtuple("Picture", "kind width height pixels")
Picture.__doc__ = "Rows of bytes from the top, without padding. `kind` is the bytes per pixel: GREY, BGR, or 0."


class Rows(list):
    """A record list: a list of dictionaries that knows its columns, so that it can be sent on as it is.

    `columns` is a text such as "Id:string,Area:double", a list of (name, type) or an Rcrddscr.
    """

    def __init__(self, columns, rows=()):
        super().__init__(rows)
        self.columns = columns


def plain(value):
    """The plain form of whatever a module function or a callback has delivered."""
    if isinstance(value, tuple) and not isinstance(value, Picture):
        return tuple(map(plain, value))
    return value.value() if hasattr(value, "this") else value


def records(columns, rows):
    """An Mrcrd of `rows`, with the given columns unless the rows bring their own."""
    return Mrcrd(rows) if isinstance(rows, (Rows, Mrcrd)) else Mrcrd(columns, rows)
