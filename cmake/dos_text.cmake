# cmake -DIN=FILE -DOUT=FILE -P dos_text.cmake: copies a text file with each
# LF line end made CR LF, as DOS's TYPE and EDIT want it.
file(READ ${IN} text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
