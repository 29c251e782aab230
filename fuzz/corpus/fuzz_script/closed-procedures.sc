PROC CLOSED Secret(x)
   Helper(x)
ENDPROC
proc closed
helper (y)
ENDPROC
PROC Closed()
ValidateCustomerAddressLine1(1)
ValidateCustomerAddressLine2(2)
PROC ValidateCustomerAddressLine2()
Secret(1)
PROC CLOSED