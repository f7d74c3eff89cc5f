@echo off
rem Writes the exit status of the program run last, as "if errorlevel" sees
rem it, to QST.$$$ in the working directory: 0, 249 to 255, or 1-248.
if errorlevel 255 goto s255
if errorlevel 254 goto s254
if errorlevel 253 goto s253
if errorlevel 252 goto s252
if errorlevel 251 goto s251
if errorlevel 250 goto s250
if errorlevel 249 goto s249
if errorlevel 1 goto other
echo 0>QST.$$$
goto end
:s255
echo 255>QST.$$$
goto end
:s254
echo 254>QST.$$$
goto end
:s253
echo 253>QST.$$$
goto end
:s252
echo 252>QST.$$$
goto end
:s251
echo 251>QST.$$$
goto end
:s250
echo 250>QST.$$$
goto end
:s249
echo 249>QST.$$$
goto end
:other
echo 1-248>QST.$$$
:end
